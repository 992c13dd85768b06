// What the POSIX host knows of its own process: the loader's path and its parameters, the
// elements of its argument vector.
#include <errno.h>
#include <unistd.h>

#include "host/host.h"
#include "host/platform_host.h"
#include "host/posix/posix_desktop_dialog.h"
#include "host/posix/posix_host.h"
#include "runtime/short_string.h"

TOwnPath TPosixHost::OwnModulePath(TShortString& Path) {
  char path[4096];
  ssize_t n = ::readlink("/proc/self/exe", path, sizeof path);
  if (n < 0) return TOwnPath::Unknown;
  // A cut path could name another file: refuse it instead.
  if (static_cast<size_t>(n) > TShortString::Capacity) return TOwnPath::TooLong;
  Path = TShortString(std::string_view(path, static_cast<size_t>(n)));
  return TOwnPath::Found;
}

int TPosixHost::ParamTextCount() { return ArgCount > 1 ? ArgCount - 1 : 0; }

TParamText TPosixHost::ParamText(int Index) {
  const bool given = Index >= 0 && Index + 1 < ArgCount;
  return {TParamForm::Whole, given ? std::string_view(ArgValues[Index + 1]) : std::string_view()};
}

THost& PlatformHost(int Argc, char** Argv) {
  ReserveStandardStreams();
  static TPosixHost host(Argc, Argv);
  return host;
}
