// What the POSIX host knows of its own process: the loader's path and its command tail.
#include <errno.h>
#include <unistd.h>

#include "host/exceptions.h"
#include "host/posix/posix_desktop_dialog.h"
#include "host/posix/posix_host.h"
#include "host/platform_host.h"
#include "host/short_string.h"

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
  // There is no raw tail on POSIX, only argv: join it so that the loader's own scanning gives
  // the same elements back. An element holding a delimiter byte is quoted. A quote inside an
  // element cannot be carried; one left open would swallow the elements behind it (a "/SP-"
  // among them), so an odd count of them is closed at the element's end.
  TShortString tail;
  for (int i = 1; i < ArgCount; ++i) {
    std::string_view arg(Args[i]);
    if (i > 1) tail.Append(' ');
    bool quote = false;
    size_t quotes = 0;
    for (char c : arg) {
      auto b = static_cast<unsigned char>(c);
      if (b >= 0x01 && b <= 0x20) quote = true;
      if (c == '"') ++quotes;
    }
    if (quote) tail.Append('"');
    tail.Append(arg);
    if (quote) tail.Append('"');
    if (quotes % 2 != 0) tail.Append('"');
  }
  return tail;
}

THost& PlatformHost(int Argc, char** Argv) {
  ReserveStandardStreams();
  static TPosixHost host(Argc, Argv);
  return host;
}
