// What the loader does with SIGINT, SIGQUIT, SIGTERM, SIGHUP and the resource-limit signals
// SIGXCPU and SIGXFSZ.
//
// - While the temporary file exists and no setup program runs, each of them but SIGXFSZ removes
//   the file and its private folder and ends the loader with 128 + the signal's number; nothing
//   else runs on that way out (no error box). SIGXFSZ is ignored then, so that a write beyond
//   the file-size limit fails as "Disk full" and the usual clean-up runs.
// - While the setup program runs, SIGINT and SIGQUIT are ignored (the program, in the same
//   process group, has them from the terminal and decides), and SIGTERM, SIGHUP and SIGXCPU are
//   passed on to it; the loader waits on and removes the file afterwards.
// - Otherwise each signal does what it did when the loader started.
// A signal that the loader was started with ignored (nohup, a background job) stays ignored
// throughout, in the loader and in the setup program.
//
// Every change of these states happens while the signals are held back (TSignalsHeld), so that
// a handler never sees half a state. One temporary file is guarded at a time.
#pragma once

#include <signal.h>
#include <sys/types.h>

// Holds those signals back for its lifetime; what arrives meanwhile is
// delivered when it ends, under the state then in force.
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

// The longest path a guarded file or folder may have.
constexpr size_t GuardedPathMax = 255;

// With signals held: from now on a signal removes file, then folder (each at most
// GuardedPathMax characters), and ends the loader. Returns false, changing nothing, when a
// file is already guarded or a path is too long.
bool GuardTempFile(const char* file, const char* folder);
// Whether name is exactly the guarded file's path.
bool IsGuardedTempFile(const char* name);
// The guarded folder's path (empty when none is guarded).
const char* GuardedTempFolder();
// With signals held, after the file and folder are gone: the signals do what they did before.
void ReleaseTempFile();

// With signals held, just before the setup program is started: SIGINT and SIGQUIT are ignored
// and SIGTERM and SIGHUP are passed on to whatever child ChildStarted names. toDefault receives
// the signals the started program must have at their default action.
void EnterChildRun(sigset_t& toDefault);
// With signals held: the started program, to which SIGTERM and SIGHUP now go.
void ChildStarted(pid_t child);
// With signals held, once the program has ended (or could not be started), before its process
// is reaped: nothing is passed on any more, and the signals do what they did before the run.
void LeaveChildRun();
