// The application's icon, as the program's own file carries it.
#define WIN32_LEAN_AND_MEAN
#define NOMINMAX
#include <windows.h>

#include "host/win32/win32_host.h"

namespace {

BOOL CALLBACK TakeFirstNumbered(HMODULE, LPCSTR, LPSTR name, LONG_PTR found) {
  // distpack build numbers the group it writes; a named one (which it never writes) is passed over.
  if (!IS_INTRESOURCE(name)) return TRUE;
  *reinterpret_cast<unsigned*>(found) = LOWORD(reinterpret_cast<ULONG_PTR>(name));
  return FALSE;
}

}  // namespace

unsigned AppIconId() {
  unsigned found = 0;
  // Ends with ERROR_RESOURCE_TYPE_NOT_FOUND where there is no group icon at all: none, then.
  ::EnumResourceNamesA(::GetModuleHandleA(nullptr), RT_GROUP_ICON, TakeFirstNumbered, reinterpret_cast<LONG_PTR>(&found));
  return found;
}
