// Message boxes: the system's own, with no owner window.
#define WIN32_LEAN_AND_MEAN
#define NOMINMAX
#include <windows.h>

#include "host/win32/win32_host.h"

int TWin32Host::ShowMessageBox(const char* Text, const char* Caption, unsigned Style) {
  int answer = ::MessageBoxA(nullptr, Text, Caption, Style);
  // 0 is the failure the interface knows; some systems give -1 when there is no desktop.
  return answer > 0 ? answer : 0;
}
