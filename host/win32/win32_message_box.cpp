// Message boxes: the system's own, with no owner window; the prompt with the application's icon
// where the distribution file carries one.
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

int TWin32Host::ShowMessageBox(const char* Text, const char* Caption, unsigned Style) {
  // The loader's texts are short strings with at most a full stop behind; the caption is its
  // own. The copy is on the stack: the box that reports an exhausted memory must not need any.
  char text[2 * CTextBufferSize];
  PutBoxText(text, sizeof text - 1, Text);
  MSGBOXPARAMSA box = {};
  box.cbSize = sizeof box;
  box.lpszText = text;
  box.lpszCaption = Caption;
  box.dwStyle = Style;
  // The question is the application's: where the file carries its icon, the box shows that.
  // The error box keeps the stop sign.
  const unsigned icon = (Style & MB_ICONMASK) == MB_ICONQUESTION ? AppIconId() : 0;
  if (icon != 0) {
    box.hInstance = ::GetModuleHandleA(nullptr);
    box.dwStyle = (Style & ~MB_ICONMASK) | MB_USERICON;
    box.lpszIcon = MAKEINTRESOURCEA(icon);
  }
  int answer = ::MessageBoxIndirectA(&box);
  // 0 is the failure the interface knows; some systems give -1 when there is no desktop.
  return answer > 0 ? answer : 0;
}
