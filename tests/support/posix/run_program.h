// Runs a real program (the loader, distpack, demo-setup) as a child process: its standard input
// given, what it writes on standard output and standard error collected, and an end by a signal
// told apart from an exit with any code.
#pragma once

#include <sys/types.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "platform/posix_fd.h"

// What TRunResult::ExitCode holds for a program that signal S ended: no exit code is this.
constexpr int KilledBySignal(int S) { return 1000 + S; }

// Of a wait status: the exit code, or KilledBySignal(S) for a process that signal S ended.
int ExitCodeOf(int Status);

// Runs Body in a forked child process, whose exit code is Body's result, and returns the
// child's wait status. A child that has not ended after 30 seconds is killed (a wait that
// nothing ends).
int InChild(const std::function<int()>& Body);

struct TRunResult {
  int ExitCode = -1;  // the exit code, or KilledBySignal(S)
  std::string Out, Err;
};

struct TRunOptions {
  std::string Stdin;                       // fed to the program, then end of input
  bool StdinOpen = false;                  // standard input a pipe instead, written by Answer
  uid_t User = static_cast<uid_t>(-1);     // the user to run as (only root can change it)
  unsigned long long ProcessLimit = 0;     // RLIMIT_NPROC for the program; 0: none
  std::string Cwd;                         // empty: the test's own
  std::map<std::string, std::string> Env;  // set on top of the test's environment
  std::vector<std::string> Unset;          // taken out of it
  unsigned long long FileSizeLimit = 0;    // RLIMIT_FSIZE for the program; 0: none
  unsigned long long OpenFileLimit = 0;    // RLIMIT_NOFILE for the program; 0: none
  bool StdoutGone = false;                 // standard output a pipe whose reader has gone
};

// A program started from the path Argv[0] with Argv as its arguments. Finish awaits it; one
// still running when this goes is killed, so that no test leaves a program behind.
class TRunningProgram {
 public:
  explicit TRunningProgram(const std::vector<std::string>& Argv, const TRunOptions& Options = {});
  ~TRunningProgram();
  TRunningProgram(const TRunningProgram&) = delete;
  TRunningProgram& operator=(const TRunningProgram&) = delete;

  pid_t Pid() const { return Child; }
  // With StdinOpen: writes text to the program's standard input and ends it.
  void Answer(const std::string& Text);
  // What the program has written on standard error so far.
  std::string ErrSoFar();
  // Waits for the program's end; call once.
  TRunResult Finish();

 private:
  pid_t Child = -1;
  TFd Out, Err, In;
};

TRunResult RunProgram(const std::vector<std::string>& Argv, const TRunOptions& Options = {});

// A NULL-ended vector over the strings of Texts (which must outlive it), as execve and
// posix_spawn take their arguments and environment.
std::vector<char*> VectorOf(std::vector<std::string>& Texts);

// In a cross build run under an emulator (qemu-user), which the machine does not start the
// target's programs through by itself: Argv as it must be started, through the emulator when
// Argv[0] is a program of the target (an ELF file, which a script is not), which then sees
// Argv as its own. Natively, and for anything else, Argv as it stands. RunProgram starts
// every program so.
std::vector<std::string> EmulatedCommand(const std::vector<std::string>& Argv);

// In a cross build run under an emulator (qemu-user), a program of the target started by
// another than the test (the loader's setup program, the host's dialog program) must go
// through the emulator too: this is the text of a script to put in its place, which runs
// Program through the emulator with the script's own path as argv[0]. Natively it is empty:
// the program is used as it is.
std::string EmulatedProgramScript(const std::string& Program);
