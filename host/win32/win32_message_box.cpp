// Message boxes: the system's own, with no owner window; the question with the application's
// icon where the distribution file carries one.
#define WIN32_LEAN_AND_MEAN
#define NOMINMAX
#include <windows.h>

#include "host/win32/win32_host.h"
#include "runtime/short_string.h"
#include "runtime/text/shown_text.h"

void PutBoxText(char* to, size_t room, std::string_view text) {
  // The code page that loader.exe's manifest asks for; an older system keeps its own.
  const TTextPolicy policy = ::GetACP() == CP_UTF8 ? TTextPolicy::WindowsBox : TTextPolicy::WindowsBoxAnsi;
  to[PutShown(policy, to, room, text.data(), text.size())] = '\0';
}

namespace {

// The box with Style, its text as a box shows it, and in place of Style's icon the program's own
// icon Icon, unless that is 0; the system's result, or 0 or below when no box could be shown.
int ShowBox(const char* Text, const char* Caption, UINT Style, unsigned Icon = 0) {
  // The loader's texts are short strings with at most a full stop behind; the caption is its
  // own. The copy is on the stack: the box that reports an exhausted memory must not need any.
  char text[2 * CTextBufferSize];
  PutBoxText(text, sizeof text - 1, Text);
  MSGBOXPARAMSA box = {};
  box.cbSize = sizeof box;
  box.lpszText = text;
  box.lpszCaption = Caption;
  box.dwStyle = Style;
  if (Icon != 0) {
    box.hInstance = ::GetModuleHandleA(nullptr);
    box.dwStyle = (Style & ~MB_ICONMASK) | MB_USERICON;
    box.lpszIcon = MAKEINTRESOURCEA(Icon);
  }
  return ::MessageBoxIndirectA(&box);
}

}  // namespace

TAnswer AnswerOfMessageBox(int Result) {
  if (Result == IDYES) return TAnswer::Yes;
  // 0 is the failure the interface knows; some systems give -1 when there is no desktop.
  if (Result <= 0) return TAnswer::NotAsked;
  return TAnswer::No;
}

// The question is the application's: where the file carries its icon, the box shows that in
// place of the question mark. The error box keeps the stop sign.
TAnswer TWin32Host::Ask(const char* Question, const char* Caption) {
  return AnswerOfMessageBox(ShowBox(Question, Caption, MB_YESNO | MB_ICONQUESTION, AppIconId()));
}

void TWin32Host::ShowError(const char* Text, const char* Caption) { ShowBox(Text, Caption, MB_ICONHAND); }
