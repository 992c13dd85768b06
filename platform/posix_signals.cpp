#include "platform/posix_signals.h"

#include <errno.h>
#include <fcntl.h>
#include <stdint.h>
#include <string.h>
#include <sys/syscall.h>
#include <unistd.h>

#include "runtime/exit_code.h"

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

// What a handled signal is set to: what it did before the first guard, ignored, or caught by
// OnSignal (restarting an interrupted call or not).
enum class TAction : unsigned char { Original, Ignore, Catch, CatchNoRestart };

// What each handled signal (and SIGCHLD) did before the first guard, and what each is set to
// now: only an action that changes is set again.
struct sigaction Original[MaxHandled];
TAction Installed[MaxHandled];
struct sigaction OriginalChld;
bool ChldDefaulted = false;

enum class TGuard { None, Remove, Note };

// An entry to remove: a name in a folder held open (or AT_FDCWD and a path); none while Name is
// empty, and Dir is set with Name. All zero to start with, so that the two entries take no room
// in the program's file.
struct TGuardedEntry {
  int Dir;
  char Name[GuardedPathMax + 1];
};

// Read by the handler: plain static storage, written only while the signals are held.
TGuard Guard = TGuard::None;
TSignalEnd GuardEnd = TSignalEnd::ExitCode;
TGuardedEntry RemoveFile;
TGuardedEntry RemoveFolder;
int CloseFirst[3] = {-1, -1, -1};
volatile sig_atomic_t Noted = 0;
volatile sig_atomic_t ChildPid = 0;
// The last signal passed on to the program of the present or last run.
volatile sig_atomic_t PassedOn = 0;
bool ChildRunning = false;
// The process that starts the program: any other one in a run is that program before its exec.
pid_t StarterPid = 0;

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

void SetAction(int sig, void (*handler)(int), int flags, struct sigaction* previous = nullptr) {
  struct sigaction act;
  memset(&act, 0, sizeof act);
  act.sa_handler = handler;
  // No handled signal interrupts another's handler.
  HandledSet(act.sa_mask);
  act.sa_flags = flags;
  ::sigaction(sig, &act, previous);
}

void SetHandler(int sig, void (*handler)(int, siginfo_t*, void*), int flags, struct sigaction* previous) {
  struct sigaction act;
  memset(&act, 0, sizeof act);
  act.sa_sigaction = handler;
  HandledSet(act.sa_mask);
  act.sa_flags = flags | SA_SIGINFO;
  ::sigaction(sig, &act, previous);
}

// Raised by the processor, as opposed to sent by kill, raise or a timer.
bool FaultRaised(int sig, const siginfo_t* info) { return IsFault(sig) && info != nullptr && info->si_code > 0; }

// The fault happens again on return, at its default action.
void EndByFault(int sig) { SetAction(sig, SIG_DFL, 0); }

void Remove(const TGuardedEntry& entry, int flags) {
  if (entry.Name[0] != '\0') ::unlinkat(entry.Dir, entry.Name, flags);
}

// Only async-signal-safe calls in what follows; the entries were fixed before the handler was
// installed.
void RemoveAndEnd(int sig, siginfo_t* info) {
  for (int& fd : CloseFirst) {
    if (fd >= 0) ::close(fd);
    fd = -1;
  }
  Remove(RemoveFile, 0);
  Remove(RemoveFolder, AT_REMOVEDIR);
  if (FaultRaised(sig, info)) return EndByFault(sig);
  if (GuardEnd == TSignalEnd::ExitCode) ::_exit(ExitBySignal(sig));
  // Held until the handler returns, then delivered at its default action.
  SetAction(sig, SIG_DFL, 0);
  ::raise(sig);
}

void Note(int sig, siginfo_t* info) {
  if (FaultRaised(sig, info)) return EndByFault(sig);
  Noted = sig;
}

void PassOn(int sig, siginfo_t* info) {
  if (FaultRaised(sig, info)) return EndByFault(sig);
  int saved = errno;
  pid_t child = ChildPid;
  if (child > 0 && ::kill(child, sig) == 0) PassedOn = sig;
  errno = saved;
}

// The one handler of every caught signal: what it does is the state's.
void OnSignal(int sig, siginfo_t* info, void*) {
  if (ChildRunning) {
    if (::getpid() == StarterPid) return PassOn(sig, info);
    // The program being started, between its fork and its exec, which would have given the
    // signal its default action: it has that action now (a fault happens again on return).
    SetAction(sig, SIG_DFL, 0);
    if (!FaultRaised(sig, info)) ::raise(sig);
    return;
  }
  if (Guard == TGuard::Note) return Note(sig, info);
  if (Guard == TGuard::Remove) return RemoveAndEnd(sig, info);
  // No state wants it caught: it does what it did before, once the handler has returned.
  for (int i = 0; i < HandledCount; ++i)
    if (Handled[i] == sig) ::sigaction(sig, &Original[i], nullptr);
  if (!FaultRaised(sig, info)) ::raise(sig);
}

// What the present state asks of the handled signal Handled[i], for one not ignored at the start.
TAction Wanted(int i) {
  int sig = Handled[i];
  if (!Active()) return TAction::Original;
  if (ChildRunning) {
    // Nothing is written while the program runs.
    if (sig == SIGXFSZ) return TAction::Original;
    if (sig == SIGINT || sig == SIGQUIT) return TAction::Ignore;
    return TAction::Catch;
  }
  if (sig == SIGXFSZ) return TAction::Ignore;
  // No SA_RESTART: a call that waits (an open of a FIFO) comes back, so the program can stop.
  return Guard == TGuard::Note ? TAction::CatchNoRestart : TAction::Catch;
}

// Sets Handled[i] to `action`, and puts what it did before into `previous` when asked.
void Install(int i, TAction action, struct sigaction* previous = nullptr) {
  int sig = Handled[i];
  switch (action) {
    case TAction::Original: ::sigaction(sig, &Original[i], previous); break;
    case TAction::Ignore: SetAction(sig, SIG_IGN, 0, previous); break;
    case TAction::Catch: SetHandler(sig, OnSignal, SA_RESTART, previous); break;
    case TAction::CatchNoRestart: SetHandler(sig, OnSignal, 0, previous); break;
  }
  Installed[i] = action;
}

// Puts every handled signal, and SIGCHLD, into the action the present state asks for. The first
// state (`capture`) records how the signals were: each one's action is set and its original
// read in the same call, and one that was ignored is given back its ignoring at once (an
// instance that came meanwhile is held, and dropped with it).
void Apply(bool capture) {
  ListHandled();
  for (int i = 0; i < HandledCount; ++i) {
    if (capture) {
      TAction wanted = Wanted(i);
      if (wanted == TAction::Original) {
        ::sigaction(Handled[i], nullptr, &Original[i]);
        Installed[i] = TAction::Original;
        continue;
      }
      Install(i, wanted, &Original[i]);
      if (WasIgnored(i)) Install(i, TAction::Original);
      continue;
    }
    TAction wanted = WasIgnored(i) ? TAction::Original : Wanted(i);
    if (wanted != Installed[i]) Install(i, wanted);
  }
  if (capture) ::sigaction(SIGCHLD, nullptr, &OriginalChld);
  // With SIGCHLD ignored the kernel reaps the child itself and its exit code is lost: take the
  // default action for the length of the run.
  bool chldDiscards = OriginalChld.sa_handler == SIG_IGN || (OriginalChld.sa_flags & SA_NOCLDWAIT) != 0;
  bool defaulted = ChildRunning && chldDiscards;
  if (defaulted == ChldDefaulted) return;
  if (defaulted) {
    SetAction(SIGCHLD, SIG_DFL, SA_RESTART);
  } else {
    ::sigaction(SIGCHLD, &OriginalChld, nullptr);
  }
  ChldDefaulted = defaulted;
}

// Sets the guard, recording the signals as they are when it is the first state.
void Enter(TGuard guard) {
  bool first = !Active();
  Guard = guard;
  Apply(first);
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

void SetByKernel(int sig, void (*handler)(int)) {
  TKernelSigaction act = {handler, 0, nullptr, 0};
  ::syscall(SYS_rt_sigaction, sig, &act, nullptr, sizeof act.Mask);
}

// The kernel's first real-time signal: those from it up to SIGRTMIN are the C library's own.
constexpr int KernelRealtimeFirst = 32;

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

void GuardClosesFirst(int First, int Second, int Third) {
  CloseFirst[0] = First;
  CloseFirst[1] = Second;
  CloseFirst[2] = Third;
}

void ReleaseGuard() {
  Guard = TGuard::None;
  RemoveFile = TGuardedEntry();
  RemoveFolder = TGuardedEntry();
  CloseFirst[0] = CloseFirst[1] = CloseFirst[2] = -1;
  Apply(false);
}

void EnterChildRun() {
  bool first = !Active();
  ChildRunning = true;
  ChildPid = 0;
  PassedOn = 0;
  StarterPid = ::getpid();
  Apply(first);
}

void ChildStarted(pid_t Child) { ChildPid = Child; }

int SignalPassedOn() { return PassedOn; }

void LeaveChildRun() {
  ChildPid = 0;
  ChildRunning = false;
  Apply(false);
}

void PlanChildSignals(TChildSignals& Plan) {
  Plan = TChildSignals();
  auto add = [&Plan](int sig, bool ignore) {
    if (Plan.Count < TChildSignals::Capacity) Plan.Set[Plan.Count++] = {sig, ignore};
  };
  // What the exec leaves as it is: an ignored signal. A caught one comes out at its default
  // action, an original one as it was before the first guard.
  for (int i = 0; i < HandledCount; ++i)
    if (Installed[i] == TAction::Ignore && !WasIgnored(i)) add(Handled[i], false);
  if (ChldDefaulted && OriginalChld.sa_handler == SIG_IGN) add(SIGCHLD, true);
  for (int sig = KernelRealtimeFirst; sig < SIGRTMIN; ++sig) add(sig, false);
}

void GiveChildDefaultSignals(const TChildSignals& Plan, const sigset_t& Mask) {
  for (int i = 0; i < Plan.Count; ++i) SetByKernel(Plan.Set[i].Sig, Plan.Set[i].Ignore ? SIG_IGN : SIG_DFL);
  ::sigprocmask(SIG_SETMASK, &Mask, nullptr);
}
