// What a program does with the signals whose default action would end it (every one but
// SIGKILL and SIGSTOP, which cannot be caught: SIGHUP, SIGINT, SIGQUIT, SIGTERM, SIGUSR1,
// SIGUSR2, SIGALRM, SIGPIPE, SIGVTALRM, SIGPROF, SIGIO, SIGPWR, SIGSTKFLT, SIGXCPU, SIGXFSZ,
// SIGABRT, SIGSYS, SIGTRAP, the faults SIGSEGV, SIGBUS, SIGILL and SIGFPE, and the real-time
// signals) while a signal would leave something half done behind it: the loader's temporary
// file, distpack's partial output, demo-setup's half an install. One mechanism for all of them,
// with one guard at a time:
//
// - A removing guard (GuardEntries, GuardPaths): each of them but SIGXFSZ removes a file, then a
//   folder, and ends the program, with exit code 128 + the signal's number (the loader: nothing
//   else runs on that way out, no error box) or of the signal itself (a tool, so that its
//   caller sees why).
// - A noting guard (NoteSignals): each of them but SIGXFSZ is noted (NotedSignal) and the
//   program goes on, to take back what it wrote and then end. A call blocked in the kernel
//   (opening a FIFO, say) returns EINTR instead of waiting on.
// - Under either guard SIGXFSZ is ignored, so that a write beyond the file-size limit fails
//   (EFBIG, "Disk full") and the usual clean-up runs.
// - While the loader's setup program runs (EnterChildRun), SIGINT and SIGQUIT are ignored (the
//   program, in the same process group, has them from the terminal and decides), SIGXFSZ does
//   what it did before, and every other one is passed on to it; a removing guard set before
//   waits until the run is over, then holds again.
// - Otherwise each signal does what it did before the first guard.
// A fault that the processor raised (not one sent with kill) cannot be noted or passed on: a
// removing guard removes its paths first, and then the fault ends the program at its default
// action (a core dump, where they are made), as it does under any other state.
// A signal that the program was started with ignored (nohup, a background job) stays ignored
// throughout, in the program and in the one it starts.
//
// Every change of these states happens while the signals are held back (TSignalsHeld), so that
// a handler never sees half a state.
#pragma once

#include <signal.h>
#include <stddef.h>
#include <sys/types.h>

// Holds those signals back for its lifetime; what arrives meanwhile is delivered when it ends,
// under the state then in force.
class TSignalsHeld {
 public:
  TSignalsHeld();
  ~TSignalsHeld();
  TSignalsHeld(const TSignalsHeld&) = delete;
  TSignalsHeld& operator=(const TSignalsHeld&) = delete;

  // The signal mask from before: the one a started program is to have.
  const sigset_t& Previous() const { return Before; }

 private:
  sigset_t Before;
};

// How a removing guard ends the program once it has removed its paths.
enum class TSignalEnd {
  ExitCode,  // _exit(128 + the signal's number)
  Raise,     // ended by the signal itself, at its default action
};

// The longest name or path a removing guard keeps.
constexpr size_t GuardedPathMax = 4095;

// With signals held: from now on a signal removes the entry FileName of the folder open as
// FileDir, then the empty folder FolderName of the folder open as FolderDir (either name may be
// empty; AT_FDCWD makes a name a path), and ends the program as End says. The descriptors must
// stay open while the guard is set. False, changing nothing, when a guard is already set or a
// name is longer than GuardedPathMax.
bool GuardEntries(int FileDir, const char* FileName, int FolderDir, const char* FolderName, TSignalEnd End);
// GuardEntries with paths.
bool GuardPaths(const char* File, const char* Folder, TSignalEnd End);
// With signals held, while a removing guard is set: the descriptors (at most three; -1 for none)
// that a signal closes before it removes anything (one closed since may have been given to
// another file meanwhile: closing that too changes nothing, as the program ends). A file system that keeps a file removed while
// open (FUSE, NFS) keeps it, hidden, in its folder until it is closed: the folder could not go.
void GuardClosesFirst(int First, int Second, int Third = -1);

// With signals held: from now on a signal is noted instead of ending the program. False,
// changing nothing, when a guard is already set.
bool NoteSignals();
// The number of the last signal noted since NoteSignals, or 0.
int NotedSignal();

// With signals held, once what the guard kept is gone or kept for good: no guard any more; the
// signals do what they did before.
void ReleaseGuard();

// With signals held, just before a program is started: SIGINT and SIGQUIT are ignored and the
// others are passed on to whatever child ChildStarted names.
void EnterChildRun();
// With signals held: the started program, to which those signals now go.
void ChildStarted(pid_t Child);
// The last signal passed on to the program of the present or last run, 0 for none.
int SignalPassedOn();
// With signals held, once the program has ended (or could not be started), before its process
// is reaped: nothing is passed on any more, and the signals do what they did before the run.
void LeaveChildRun();

// What the program being started changes between its fork and its exec, so that it starts with
// every signal at its default action but those the loader was started with ignored: the
// signals that the loader ignores itself get their default action back, SIGCHLD its ignoring
// when the loader took that away for the run, and the C library's own signals (which the C
// library's posix_spawn leaves ignored) their default action. The exec itself gives a caught
// signal its default action; one that comes before it, in the program, takes that action at once.
struct TChildSignals {
  // SIGINT, SIGQUIT, SIGCHLD and the C library's own (two) at most.
  static constexpr int Capacity = 8;
  struct TSet {
    int Sig;
    bool Ignore;  // else the default action
  } Set[Capacity];
  int Count = 0;
};

// With signals held, once EnterChildRun has set the run's state: what the program being started
// has to change.
void PlanChildSignals(TChildSignals& Plan);

// In the started child, between fork and exec, with every signal blocked: makes the changes of
// Plan, then the signal mask becomes Mask. Only async-signal-safe calls, and no memory written
// but its own stack and errno: a start that shares the parent's memory (vfork) may call it.
void GiveChildDefaultSignals(const TChildSignals& Plan, const sigset_t& Mask);
