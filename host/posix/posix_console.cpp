// Message boxes on a terminal: a box is a line on standard error, and the Yes/No box reads its
// answer as one line from standard input.
#include <errno.h>
#include <string.h>
#include <unistd.h>

#include "host/posix/posix_host.h"

namespace {

void WriteAll(int fd, const char* text, size_t len) {
  while (len > 0) {
    ssize_t n = ::write(fd, text, len);
    if (n < 0) {
      if (errno == EINTR) continue;
      return;  // nowhere left to report it
    }
    text += n;
    len -= static_cast<size_t>(n);
  }
}

void WriteText(int fd, const char* text) { WriteAll(fd, text, strlen(text)); }

// Reads one line from standard input: IdYes when it begins with y or Y, IdNo for any other
// line, 0 when the input ends (or fails) before any character of a line arrived.
int ReadAnswer() {
  bool any = false;
  char first = '\0';
  for (;;) {
    char c;
    ssize_t n = ::read(STDIN_FILENO, &c, 1);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    if (!any) first = c;
    any = true;
    if (c == '\n') break;
  }
  if (!any) return 0;
  return (first == 'y' || first == 'Y') ? IdYes : IdNo;
}

}  // namespace

int TPosixHost::ShowMessageBox(const char* text, const char* caption, unsigned style) {
  WriteText(STDERR_FILENO, caption);
  WriteText(STDERR_FILENO, ": ");
  WriteText(STDERR_FILENO, text);
  if ((style & 0x0F) == MbYesNo) {
    WriteText(STDERR_FILENO, " [y/N] ");
    return ReadAnswer();
  }
  WriteText(STDERR_FILENO, "\n");
  return 1;  // the single OK button
}
