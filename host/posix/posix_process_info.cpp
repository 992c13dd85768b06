// What the POSIX host knows of its own process: the loader's path and its parameters, the
// elements of its argument vector.
#include <errno.h>
#include <unistd.h>

#include "host/host.h"
#include "host/platform_host.h"
#include "host/posix/posix_desktop_dialog.h"
#include "host/posix/posix_host.h"
#include "runtime/exceptions.h"
#include "runtime/short_string.h"

TShortString TPosixHost::OwnModulePath() {
  char path[4096];
  ssize_t n = ::readlink("/proc/self/exe", path, sizeof path);
  if (n < 0) throw Exception("Unable to find the path of this program");
  // A cut path could name another file: refuse it instead.
  if (static_cast<size_t>(n) > TShortString::Capacity)
    throw Exception("The path of this program is longer than 255 characters");
  return TShortString(std::string_view(path, static_cast<size_t>(n)));
}

TShortString TPosixHost::RawCommandTail() {
  TShortString tail;
  for (int i = 1; i < ArgCount; ++i) {
    if (i > 1) tail.Append(' ');
    tail.Append(Args[i]);
  }
  return tail;
}

int TPosixHost::ParamElementCount() { return ArgCount > 1 ? ArgCount - 1 : 0; }

std::string_view TPosixHost::ParamElement(int Index) {
  return Index >= 1 && Index < ArgCount ? std::string_view(Args[Index]) : std::string_view();
}

THost& PlatformHost(int Argc, char** Argv) {
  ReserveStandardStreams();
  static TPosixHost host(Argc, Argv);
  return host;
}
