// Message boxes: the system's own, with no owner window.
#define WIN32_LEAN_AND_MEAN
#define NOMINMAX
#include <windows.h>

#include <cstring>

#include "host/win32/win32_host.h"
#include "runtime/short_string.h"

size_t Utf8WholeCharactersLength(std::string_view Text) {
  // The last character's first byte: at most three continuation bytes (10xxxxxx) follow it.
  size_t first = Text.size();
  while (first > 0 && Text.size() - first < 3 && (static_cast<unsigned char>(Text[first - 1]) & 0xC0) == 0x80)
    --first;
  if (first == 0) return Text.size();
  --first;
  unsigned char lead = static_cast<unsigned char>(Text[first]);
  size_t length = lead >= 0xF8 ? 1 : lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
  return Text.size() - first < length ? first : Text.size();
}

namespace {

// The box with Style, its text cut before a character that a cut at 255 bytes split; the
// system's result, or 0 when no box could be shown.
int ShowBox(const char* Text, const char* Caption, UINT Style) {
  // The loader's texts are short strings with at most a full stop behind. The copy is on the
  // stack: the box that reports an exhausted memory must not need any.
  char whole[2 * CTextBufferSize];
  std::string_view text(Text);
  // The code page that loader.exe's manifest asks for; an older system keeps its own.
  size_t keep = ::GetACP() == CP_UTF8 ? Utf8WholeCharactersLength(text) : text.size();
  if (keep < text.size() && keep < sizeof whole) {
    std::memcpy(whole, Text, keep);
    whole[keep] = '\0';
    Text = whole;
  }
  return ::MessageBoxA(nullptr, Text, Caption, Style);
}

}  // namespace

TAnswer AnswerOfMessageBox(int Result) {
  if (Result == IDYES) return TAnswer::Yes;
  // 0 is the failure the interface knows; some systems give -1 when there is no desktop.
  if (Result <= 0) return TAnswer::NotAsked;
  return TAnswer::No;
}

TAnswer TWin32Host::Ask(const char* Question, const char* Caption) {
  return AnswerOfMessageBox(ShowBox(Question, Caption, MB_YESNO | MB_ICONQUESTION));
}

void TWin32Host::ShowError(const char* Text, const char* Caption) { ShowBox(Text, Caption, MB_ICONHAND); }
