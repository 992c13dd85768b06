// Message boxes on a terminal: a box is a line on standard error, and the Yes/No box reads its
// answer as one line from standard input.
#include <errno.h>
#include <signal.h>
#include <string.h>
#include <time.h>
#include <unistd.h>

#include "host/host.h"
#include "host/posix/posix_desktop_dialog.h"
#include "host/posix/posix_host.h"
#include "platform/posix_fd.h"
#include "runtime/text/shown_text.h"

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

// The application's name comes from the distribution file: its steering characters could steer
// the terminal (rewrite the line, hide the question), so each is shown as '?' (the Terminal
// policy).
void WriteShown(int fd, const char* text) {
  char shown[512];
  for (size_t left = strlen(text); left > 0;) {
    size_t taken = 0;
    WriteWhole(fd, shown, PutShown(TTextPolicy::Terminal, shown, sizeof shown, text, left, &taken));
    text += taken;
    left -= taken;
  }
}

// Reads one line from standard input: Yes when it begins with y or Y, No for any other line,
// NotAsked when the input ends (or fails) before any character of a line arrived. At most
// AnswerLineMax bytes are read, so endless input without a line end cannot hold the loader.
// lineEnded tells whether the last byte read was a line end.
TAnswer ReadAnswer(bool& lineEnded) {
  int taken = 0;
  char first = '\0';
  lineEnded = false;
  while (taken < AnswerLineMax) {
    char c;
    ssize_t n = ::read(STDIN_FILENO, &c, 1);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    if (taken == 0) first = c;
    ++taken;
    lineEnded = c == '\n';
    if (lineEnded) break;
  }
  if (taken == 0) return TAnswer::NotAsked;
  return (first == 'y' || first == 'Y') ? TAnswer::Yes : TAnswer::No;
}

}  // namespace

TAnswer TPosixHost::Ask(const char* Question, const char* Caption) {
  TAnswer answer = TAnswer::NotAsked;
  // Where standard input cannot answer and the desktop can, the question is the dialog's alone.
  if (ShowDesktopDialog(Question, Caption, true, answer)) return answer;
  {
    TPipeSignalHeld held;
    WriteShown(STDERR_FILENO, Caption);
    WriteText(STDERR_FILENO, ": ");
    WriteShown(STDERR_FILENO, Question);
    WriteText(STDERR_FILENO, " [y/N] ");
  }
  bool lineEnded = false;
  answer = ReadAnswer(lineEnded);
  // Only a terminal echoes the answer's line end: anything else would leave the question's
  // line open for what comes next (the setup program's output, the shell's prompt).
  if (!lineEnded || ::isatty(STDIN_FILENO) != 1) {
    TPipeSignalHeld held;
    WriteText(STDERR_FILENO, "\n");
  }
  return answer;
}

void TPosixHost::ShowError(const char* Text, const char* Caption) {
  {
    TPipeSignalHeld held;
    WriteShown(STDERR_FILENO, Caption);
    WriteText(STDERR_FILENO, ": ");
    WriteShown(STDERR_FILENO, Text);
    WriteText(STDERR_FILENO, "\n");
  }
  // An error stays on standard error too, where a log of the session may keep it.
  TAnswer shown = TAnswer::NotAsked;
  ShowDesktopDialog(Text, Caption, false, shown);
}
