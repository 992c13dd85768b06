// Message boxes on a terminal: a box is a line on standard error, and the Yes/No box reads its
// answer as one line from standard input.
#include <errno.h>
#include <signal.h>
#include <string.h>
#include <time.h>
#include <unistd.h>

#include "host/posix/posix_fd.h"
#include "host/posix/posix_host.h"

namespace {

// The longest answer line read; what lies behind it stays for the setup program.
constexpr int AnswerLineMax = 256;

// A closed standard error must not end the loader by SIGPIPE: held back while a box is written
// and taken away afterwards, so the write fails with EPIPE and the run goes on.
class TPipeSignalHeld {
 public:
  TPipeSignalHeld() {
    sigset_t pipe;
    sigemptyset(&pipe);
    sigaddset(&pipe, SIGPIPE);
    sigset_t pending;
    sigpending(&pending);
    WasPending = sigismember(&pending, SIGPIPE) == 1;
    ::sigprocmask(SIG_BLOCK, &pipe, &Before);
  }
  ~TPipeSignalHeld() {
    sigset_t pending;
    sigpending(&pending);
    if (!WasPending && sigismember(&pending, SIGPIPE) == 1) {
      sigset_t pipe;
      sigemptyset(&pipe);
      sigaddset(&pipe, SIGPIPE);
      struct timespec now = {0, 0};
      ::sigtimedwait(&pipe, nullptr, &now);
    }
    ::sigprocmask(SIG_SETMASK, &Before, nullptr);
  }
  TPipeSignalHeld(const TPipeSignalHeld&) = delete;
  TPipeSignalHeld& operator=(const TPipeSignalHeld&) = delete;

 private:
  sigset_t Before;
  bool WasPending;
};

// A box that cannot be written is dropped: there is nowhere left to report it.
void WriteText(int fd, const char* text) { WriteWhole(fd, text, strlen(text)); }

// The application's name comes from the distribution file: its control bytes could steer the
// terminal (rewrite the line, hide the question), so each is shown as '?'.
void WriteShown(int fd, const char* text) {
  char shown[512];
  size_t n = 0;
  for (const char* p = text; *p != '\0'; ++p) {
    auto b = static_cast<unsigned char>(*p);
    shown[n++] = (b < 0x20 || b == 0x7F) ? '?' : *p;
    if (n == sizeof shown) {
      WriteWhole(fd, shown, n);
      n = 0;
    }
  }
  WriteWhole(fd, shown, n);
}

// Reads one line from standard input: IdYes when it begins with y or Y, IdNo for any other
// line, 0 when the input ends (or fails) before any character of a line arrived. At most
// AnswerLineMax bytes are read, so endless input without a line end cannot hold the loader.
int ReadAnswer() {
  int taken = 0;
  char first = '\0';
  while (taken < AnswerLineMax) {
    char c;
    ssize_t n = ::read(STDIN_FILENO, &c, 1);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    if (taken == 0) first = c;
    ++taken;
    if (c == '\n') break;
  }
  if (taken == 0) return 0;
  return (first == 'y' || first == 'Y') ? IdYes : IdNo;
}

}  // namespace

int TPosixHost::ShowMessageBox(const char* Text, const char* Caption, unsigned Style) {
  {
    TPipeSignalHeld held;
    WriteShown(STDERR_FILENO, Caption);
    WriteText(STDERR_FILENO, ": ");
    WriteShown(STDERR_FILENO, Text);
    WriteText(STDERR_FILENO, (Style & 0x0F) == MbYesNo ? " [y/N] " : "\n");
  }
  if ((Style & 0x0F) == MbYesNo) return ReadAnswer();
  return IdOk;  // the single button
}
