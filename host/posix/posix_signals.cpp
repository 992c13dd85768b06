#include "host/posix/posix_signals.h"

#include <errno.h>
#include <fcntl.h>
#include <stdint.h>
#include <string.h>
#include <sys/syscall.h>
#include <unistd.h>

#include "host/exit_code.h"

namespace {

// Every signal whose default action ends the program, but SIGKILL and SIGSTOP. SIGXCPU and
// SIGXFSZ come from resource limits: by default they end a program at once, which would leave
// what it was writing behind. The real-time signals are added at run time.
constexpr int Fixed[] = {SIGINT,  SIGQUIT, SIGTERM,   SIGHUP,  SIGXCPU,   SIGXFSZ, SIGUSR1, SIGUSR2,
                         SIGALRM, SIGPIPE, SIGVTALRM, SIGPROF, SIGIO,     SIGPWR,  SIGSYS,  SIGTRAP,
                         SIGABRT, SIGBUS,  SIGFPE,    SIGILL,  SIGSEGV,   SIGSTKFLT};
constexpr int FixedCount = sizeof Fixed / sizeof Fixed[0];
constexpr int MaxHandled = FixedCount + 64;

// The signals a processor fault raises. Raised so (not sent), they cannot be passed on or
// noted: returning from the handler would only raise them again.
bool IsFault(int sig) {
  return sig == SIGSEGV || sig == SIGBUS || sig == SIGILL || sig == SIGFPE || sig == SIGTRAP || sig == SIGSYS;
}

int Handled[MaxHandled];
int HandledCount = 0;

// What each handled signal (and SIGCHLD) did before the first guard, and which of all signals
// were ignored then.
struct sigaction Original[MaxHandled];
struct sigaction OriginalChld;
sigset_t IgnoredAtCapture;

enum class TGuard { None, Remove, Note };

// An entry to remove: a name in a folder held open (or AT_FDCWD and a path).
struct TGuardedEntry {
  int Dir = AT_FDCWD;
  char Name[GuardedPathMax + 1] = {};
};

// Read by the handlers: plain static storage, written only while the signals are held.
TGuard Guard = TGuard::None;
TSignalEnd GuardEnd = TSignalEnd::ExitCode;
TGuardedEntry RemoveFile;
TGuardedEntry RemoveFolder;
volatile sig_atomic_t Noted = 0;
volatile sig_atomic_t ChildPid = 0;
bool ChildRunning = false;

// The list of handled signals, made once (SIGRTMIN and SIGRTMAX are known only at run time).
void ListHandled() {
  if (HandledCount > 0) return;
  for (int sig : Fixed) Handled[HandledCount++] = sig;
  for (int sig = SIGRTMIN; sig <= SIGRTMAX && HandledCount < MaxHandled; ++sig) Handled[HandledCount++] = sig;
}

bool Active() { return Guard != TGuard::None || ChildRunning; }

bool WasIgnored(int i) { return Original[i].sa_handler == SIG_IGN; }

void HandledSet(sigset_t& set) {
  ListHandled();
  sigemptyset(&set);
  for (int i = 0; i < HandledCount; ++i) sigaddset(&set, Handled[i]);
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

void SetHandler(int sig, void (*handler)(int, siginfo_t*, void*), int flags) {
  struct sigaction act;
  memset(&act, 0, sizeof act);
  act.sa_sigaction = handler;
  HandledSet(act.sa_mask);
  act.sa_flags = flags | SA_SIGINFO;
  ::sigaction(sig, &act, nullptr);
}

// Raised by the processor, as opposed to sent by kill, raise or a timer.
bool FaultRaised(int sig, const siginfo_t* info) { return IsFault(sig) && info != nullptr && info->si_code > 0; }

// The fault happens again on return, at its default action.
void EndByFault(int sig) { SetAction(sig, SIG_DFL, 0); }

void Remove(const TGuardedEntry& entry, int flags) {
  if (entry.Name[0] != '\0') ::unlinkat(entry.Dir, entry.Name, flags);
}

void RemoveAndEnd(int sig, siginfo_t* info, void*) {
  // Only async-signal-safe calls here; the entries were fixed before the handler was installed.
  Remove(RemoveFile, 0);
  Remove(RemoveFolder, AT_REMOVEDIR);
  if (FaultRaised(sig, info)) return EndByFault(sig);
  if (GuardEnd == TSignalEnd::ExitCode) ::_exit(ExitBySignal(sig));
  // Held until this handler returns, then delivered at its default action.
  SetAction(sig, SIG_DFL, 0);
  ::raise(sig);
}

void Note(int sig, siginfo_t* info, void*) {
  if (FaultRaised(sig, info)) return EndByFault(sig);
  Noted = sig;
}

void PassOn(int sig, siginfo_t* info, void*) {
  if (FaultRaised(sig, info)) return EndByFault(sig);
  int saved = errno;
  pid_t child = ChildPid;
  if (child > 0) ::kill(child, sig);
  errno = saved;
}

// The state leaves the signals as they were: record how that is.
void CaptureOriginals() {
  ListHandled();
  for (int i = 0; i < HandledCount; ++i) ::sigaction(Handled[i], nullptr, &Original[i]);
  ::sigaction(SIGCHLD, nullptr, &OriginalChld);
  sigemptyset(&IgnoredAtCapture);
  for (int sig = 1; sig < NSIG; ++sig) {
    struct sigaction now;
    // The C library's own signals cannot be asked for: they are never ignored here.
    if (::sigaction(sig, nullptr, &now) == 0 && now.sa_handler == SIG_IGN) sigaddset(&IgnoredAtCapture, sig);
  }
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
      } else if (sig == SIGINT || sig == SIGQUIT) {
        SetAction(sig, SIG_IGN, 0);
      } else {
        SetHandler(sig, PassOn, SA_RESTART);
      }
    } else if (sig == SIGXFSZ) {
      SetAction(sig, SIG_IGN, 0);
    } else if (Guard == TGuard::Note) {
      // No SA_RESTART: a call that waits (an open of a FIFO) comes back, so the program can stop.
      SetHandler(sig, Note, 0);
    } else {
      SetHandler(sig, RemoveAndEnd, SA_RESTART);
    }
  }
  // With SIGCHLD ignored the kernel reaps the child itself and its exit code is lost: take the
  // default action for the length of the run.
  bool chldDiscards = OriginalChld.sa_handler == SIG_IGN || (OriginalChld.sa_flags & SA_NOCLDWAIT) != 0;
  if (ChildRunning && chldDiscards) {
    SetAction(SIGCHLD, SIG_DFL, SA_RESTART);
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

// name holds at most GuardedPathMax characters.
void Keep(TGuardedEntry& entry, int dir, const char* name) {
  entry.Dir = dir;
  memcpy(entry.Name, name, strlen(name) + 1);
}

// The kernel's own form of a signal action: the C library refuses to set its own two signals,
// and a program started from posix_spawn of the C library gets them ignored.
struct TKernelSigaction {
  void (*Handler)(int);
  unsigned long Flags;
  void (*Restorer)();
  uint64_t Mask;
};

void SetDefaultByKernel(int sig) {
  TKernelSigaction act = {SIG_DFL, 0, nullptr, 0};
  ::syscall(SYS_rt_sigaction, sig, &act, nullptr, sizeof act.Mask);
}

}  // namespace

TSignalsHeld::TSignalsHeld() {
  sigset_t set;
  HandledSet(set);
  ::sigprocmask(SIG_BLOCK, &set, &Before);
}

TSignalsHeld::~TSignalsHeld() { ::sigprocmask(SIG_SETMASK, &Before, nullptr); }

bool GuardEntries(int FileDir, const char* FileName, int FolderDir, const char* FolderName, TSignalEnd End) {
  if (Guard != TGuard::None || strlen(FileName) > GuardedPathMax || strlen(FolderName) > GuardedPathMax) return false;
  Keep(RemoveFile, FileDir, FileName);
  Keep(RemoveFolder, FolderDir, FolderName);
  GuardEnd = End;
  Enter(TGuard::Remove);
  return true;
}

bool GuardPaths(const char* File, const char* Folder, TSignalEnd End) {
  return GuardEntries(AT_FDCWD, File, AT_FDCWD, Folder, End);
}

bool NoteSignals() {
  if (Guard != TGuard::None) return false;
  Noted = 0;
  Enter(TGuard::Note);
  return true;
}

int NotedSignal() { return Noted; }

void ReleaseGuard() {
  Guard = TGuard::None;
  RemoveFile = TGuardedEntry();
  RemoveFolder = TGuardedEntry();
  Apply();
}

void EnterChildRun() {
  if (!Active()) CaptureOriginals();
  ChildRunning = true;
  ChildPid = 0;
  Apply();
}

void ChildStarted(pid_t Child) { ChildPid = Child; }

void LeaveChildRun() {
  ChildPid = 0;
  ChildRunning = false;
  Apply();
}

const sigset_t& SignalsIgnoredAtStart() { return IgnoredAtCapture; }

void GiveChildDefaultSignals(const sigset_t& Ignored, const sigset_t& Mask) {
  struct sigaction act;
  memset(&act, 0, sizeof act);
  for (int sig = 1; sig < NSIG; ++sig) {
    if (sig == SIGKILL || sig == SIGSTOP) continue;
    act.sa_handler = sigismember(&Ignored, sig) == 1 ? SIG_IGN : SIG_DFL;
    if (::sigaction(sig, &act, nullptr) != 0 && errno == EINVAL) SetDefaultByKernel(sig);
  }
  ::sigprocmask(SIG_SETMASK, &Mask, nullptr);
}
