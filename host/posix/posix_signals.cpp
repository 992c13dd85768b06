#include "host/posix/posix_signals.h"

#include <errno.h>
#include <string.h>
#include <unistd.h>

namespace {

// SIGXCPU and SIGXFSZ come from resource limits: by default they end the loader at once, which
// would leave the temporary file behind.
constexpr int Handled[] = {SIGINT, SIGQUIT, SIGTERM, SIGHUP, SIGXCPU, SIGXFSZ};
constexpr int HandledCount = sizeof Handled / sizeof Handled[0];

// What each handled signal (and SIGCHLD) did before the loader took it over.
struct sigaction Original[HandledCount];
struct sigaction OriginalChld;

// Read by the handlers: plain static storage, written only while the signals are held.
char GuardedFile[GuardedPathMax + 1];
char GuardedFolder[GuardedPathMax + 1];
volatile sig_atomic_t Child = 0;
bool ChildRunning = false;

bool Active() { return GuardedFile[0] != '\0' || ChildRunning; }

bool WasIgnored(int i) { return Original[i].sa_handler == SIG_IGN; }

void HandledSet(sigset_t& set) {
  sigemptyset(&set);
  for (int sig : Handled) sigaddset(&set, sig);
}

void RemoveAndExit(int sig) {
  // Only async-signal-safe calls here; the paths were fixed before the handler was installed.
  if (GuardedFile[0] != '\0') ::unlink(GuardedFile);
  if (GuardedFolder[0] != '\0') ::rmdir(GuardedFolder);
  ::_exit(128 + sig);
}

void PassOn(int sig) {
  int saved = errno;
  pid_t child = Child;
  if (child > 0) ::kill(child, sig);
  errno = saved;
}

void Install(int sig, void (*handler)(int)) {
  struct sigaction act;
  memset(&act, 0, sizeof act);
  act.sa_handler = handler;
  // No handled signal interrupts another's handler.
  HandledSet(act.sa_mask);
  act.sa_flags = SA_RESTART;
  ::sigaction(sig, &act, nullptr);
}

// The state leaves the signals as they were: record how that is.
void CaptureOriginals() {
  for (int i = 0; i < HandledCount; ++i) ::sigaction(Handled[i], nullptr, &Original[i]);
  ::sigaction(SIGCHLD, nullptr, &OriginalChld);
}

// Puts every handled signal into the action the present state asks for.
void Apply() {
  for (int i = 0; i < HandledCount; ++i) {
    int sig = Handled[i];
    if (WasIgnored(i) || !Active()) {
      ::sigaction(sig, &Original[i], nullptr);
    } else if (sig == SIGXFSZ) {
      // While the file is written, a file-size limit makes the write fail (EFBIG, "Disk full")
      // and the usual clean-up runs; the loader writes nothing while the program runs.
      if (ChildRunning) {
        ::sigaction(sig, &Original[i], nullptr);
      } else {
        Install(sig, SIG_IGN);
      }
    } else if (ChildRunning) {
      Install(sig, (sig == SIGINT || sig == SIGQUIT) ? SIG_IGN : PassOn);
    } else {
      Install(sig, RemoveAndExit);
    }
  }
  // With SIGCHLD ignored the kernel reaps the child itself and its exit code is lost: take the
  // default action for the length of the run.
  bool chldDiscards = OriginalChld.sa_handler == SIG_IGN || (OriginalChld.sa_flags & SA_NOCLDWAIT) != 0;
  if (ChildRunning && chldDiscards) {
    Install(SIGCHLD, SIG_DFL);
  } else {
    ::sigaction(SIGCHLD, &OriginalChld, nullptr);
  }
}

bool CopyPath(char* to, const char* from) {
  size_t n = strlen(from);
  if (n == 0 || n > GuardedPathMax) return false;
  memcpy(to, from, n + 1);
  return true;
}

}  // namespace

TSignalsHeld::TSignalsHeld() {
  sigset_t set;
  HandledSet(set);
  ::sigprocmask(SIG_BLOCK, &set, &Before);
}

TSignalsHeld::~TSignalsHeld() { ::sigprocmask(SIG_SETMASK, &Before, nullptr); }

bool GuardTempFile(const char* file, const char* folder) {
  if (GuardedFile[0] != '\0') return false;
  if (strlen(file) > GuardedPathMax || strlen(folder) > GuardedPathMax) return false;
  if (!Active()) CaptureOriginals();
  CopyPath(GuardedFolder, folder);
  CopyPath(GuardedFile, file);
  Apply();
  return true;
}

bool IsGuardedTempFile(const char* name) { return GuardedFile[0] != '\0' && strcmp(name, GuardedFile) == 0; }

const char* GuardedTempFolder() { return GuardedFolder; }

void ReleaseTempFile() {
  GuardedFile[0] = '\0';
  GuardedFolder[0] = '\0';
  Apply();
}

void EnterChildRun(sigset_t& toDefault) {
  if (!Active()) CaptureOriginals();
  ChildRunning = true;
  Child = 0;
  Apply();
  // Caught signals fall back to their default action by themselves when the program starts;
  // those ignored here must be given back. Those the loader was started with ignored stay so.
  sigemptyset(&toDefault);
  for (int i = 0; i < HandledCount; ++i)
    if (!WasIgnored(i)) sigaddset(&toDefault, Handled[i]);
}

void ChildStarted(pid_t child) { Child = child; }

void LeaveChildRun() {
  Child = 0;
  ChildRunning = false;
  Apply();
}
