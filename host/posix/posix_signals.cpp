#include "host/posix/posix_signals.h"

#include <errno.h>
#include <string.h>
#include <unistd.h>

#include "host/exit_code.h"

namespace {

// SIGXCPU and SIGXFSZ come from resource limits: by default they end a program at once, which
// would leave what it was writing behind.
constexpr int Handled[] = {SIGINT, SIGQUIT, SIGTERM, SIGHUP, SIGXCPU, SIGXFSZ};
constexpr int HandledCount = sizeof Handled / sizeof Handled[0];

// What each handled signal (and SIGCHLD) did before the first guard.
struct sigaction Original[HandledCount];
struct sigaction OriginalChld;

enum class TGuard { None, Remove, Note };

// Read by the handlers: plain static storage, written only while the signals are held.
TGuard Guard = TGuard::None;
TSignalEnd GuardEnd = TSignalEnd::ExitCode;
char RemoveFile[GuardedPathMax + 1];
char RemoveFolder[GuardedPathMax + 1];
volatile sig_atomic_t Noted = 0;
volatile sig_atomic_t ChildPid = 0;
bool ChildRunning = false;

bool Active() { return Guard != TGuard::None || ChildRunning; }

bool WasIgnored(int i) { return Original[i].sa_handler == SIG_IGN; }

void HandledSet(sigset_t& set) {
  sigemptyset(&set);
  for (int sig : Handled) sigaddset(&set, sig);
}

void SetAction(int sig, void (*handler)(int), int flags) {
  struct sigaction act;
  memset(&act, 0, sizeof act);
  act.sa_handler = handler;
  // No handled signal interrupts another's handler.
  HandledSet(act.sa_mask);
  act.sa_flags = flags;
  ::sigaction(sig, &act, nullptr);
}

void Install(int sig, void (*handler)(int)) { SetAction(sig, handler, SA_RESTART); }

void RemoveAndEnd(int sig) {
  // Only async-signal-safe calls here; the paths were fixed before the handler was installed.
  if (RemoveFile[0] != '\0') ::unlink(RemoveFile);
  if (RemoveFolder[0] != '\0') ::rmdir(RemoveFolder);
  if (GuardEnd == TSignalEnd::ExitCode) ::_exit(ExitBySignal(sig));
  // Held until this handler returns, then delivered at its default action.
  SetAction(sig, SIG_DFL, 0);
  ::raise(sig);
}

void Note(int sig) { Noted = sig; }

void PassOn(int sig) {
  int saved = errno;
  pid_t child = ChildPid;
  if (child > 0) ::kill(child, sig);
  errno = saved;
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
    } else if (ChildRunning) {
      // Nothing is written while the program runs.
      if (sig == SIGXFSZ) {
        ::sigaction(sig, &Original[i], nullptr);
      } else {
        Install(sig, (sig == SIGINT || sig == SIGQUIT) ? SIG_IGN : PassOn);
      }
    } else if (sig == SIGXFSZ) {
      Install(sig, SIG_IGN);
    } else {
      Install(sig, Guard == TGuard::Note ? Note : RemoveAndEnd);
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

// Sets the guard, recording the signals as they are when it is the first state.
void Enter(TGuard guard) {
  if (!Active()) CaptureOriginals();
  Guard = guard;
  Apply();
}

}  // namespace

TSignalsHeld::TSignalsHeld() {
  sigset_t set;
  HandledSet(set);
  ::sigprocmask(SIG_BLOCK, &set, &Before);
}

TSignalsHeld::~TSignalsHeld() { ::sigprocmask(SIG_SETMASK, &Before, nullptr); }

bool GuardPaths(const char* File, const char* Folder, TSignalEnd End) {
  size_t fileLen = strlen(File), folderLen = strlen(Folder);
  if (Guard != TGuard::None || fileLen > GuardedPathMax || folderLen > GuardedPathMax) return false;
  memcpy(RemoveFile, File, fileLen + 1);
  memcpy(RemoveFolder, Folder, folderLen + 1);
  GuardEnd = End;
  Enter(TGuard::Remove);
  return true;
}

bool IsGuardedFile(const char* Name) { return Guard == TGuard::Remove && strcmp(Name, RemoveFile) == 0; }

const char* GuardedFolder() { return RemoveFolder; }

bool NoteSignals() {
  if (Guard != TGuard::None) return false;
  Noted = 0;
  Enter(TGuard::Note);
  return true;
}

int NotedSignal() { return Noted; }

void ReleaseGuard() {
  Guard = TGuard::None;
  RemoveFile[0] = '\0';
  RemoveFolder[0] = '\0';
  Apply();
}

void EnterChildRun(sigset_t& ToDefault) {
  if (!Active()) CaptureOriginals();
  ChildRunning = true;
  ChildPid = 0;
  Apply();
  // Caught signals fall back to their default action by themselves when the program starts;
  // those ignored here must be given back. Those the loader was started with ignored stay so.
  sigemptyset(&ToDefault);
  for (int i = 0; i < HandledCount; ++i)
    if (!WasIgnored(i)) sigaddset(&ToDefault, Handled[i]);
}

void ChildStarted(pid_t Child) { ChildPid = Child; }

void LeaveChildRun() {
  ChildPid = 0;
  ChildRunning = false;
  Apply();
}
