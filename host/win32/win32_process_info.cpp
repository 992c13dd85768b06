// What the Win32 host knows of its own process: the loader's path and its command tail; and the
// host itself, made once at start-up.
#define WIN32_LEAN_AND_MEAN
#define NOMINMAX
#include <windows.h>

#include <algorithm>

#include "host/host.h"
#include "host/platform_host.h"
#include "host/win32/win32_host.h"
#include "runtime/short_string.h"

TOwnPath TWin32Host::OwnModulePath(TShortString& Path) {
  char path[TShortString::Capacity + 1];
  DWORD n = ::GetModuleFileNameA(nullptr, path, sizeof path);
  if (n == 0) return TOwnPath::Unknown;
  // A full buffer means the path was cut, and a cut path could name another file.
  if (n >= sizeof path) return TOwnPath::TooLong;
  Path = TShortString(std::string_view(path, n));
  return TOwnPath::Found;
}

std::string_view CommandTailOf(std::string_view CommandLine) {
  bool quoted = false;
  size_t i = 0;
  for (; i < CommandLine.size(); ++i) {
    char c = CommandLine[i];
    if (c == '"') {
      quoted = !quoted;
    } else if ((c == ' ' || c == '\t') && !quoted) {
      break;
    }
  }
  return CommandLine.substr(i);
}

TShortString TWin32Host::RawCommandTail() {
  std::string_view tail = CommandTailOf(::GetCommandLineA());
  tail.remove_prefix(std::min(tail.find_first_not_of(" \t"), tail.size()));
  return TShortString(tail);
}

TParamText TWin32Host::ParamText(int /*Index*/) {
  Tail = RawCommandTail();
  return {TParamForm::CommandTail, Tail.view()};
}

THost& PlatformHost(int, char**) {
  // Before anything loads a library at run time: never from the folder of a downloaded
  // distribution file, where a planted DLL may wait, nor from the current folder.
  ::SetDefaultDllDirectories(LOAD_LIBRARY_SEARCH_SYSTEM32);
  static TWin32Host host;
  return host;
}
