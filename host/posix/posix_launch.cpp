// Starting and awaiting the setup program on POSIX. The command line is split by the loader's
// own parameter rules; its first item is run by that exact path (no search of PATH) and the
// rest become the program's arguments. The wait blocks in waitpid: no processor time is used.
#include <errno.h>
#include <spawn.h>
#include <string.h>
#include <sys/wait.h>
#include <unistd.h>

#include "host/cmdline.h"
#include "host/exit_code.h"
#include "host/posix/posix_host.h"
#include "host/posix/posix_signals.h"

extern char** environ;

namespace {

// Every item of a short command line, each NUL-terminated, and the argument vector over them.
struct TArgv {
  // Each item takes at most as many bytes as it consumed of the line, plus its NUL.
  char Store[2 * CTextBufferSize];
  char* Items[CTextBufferSize / 2 + 2];
  int Count = 0;
};

void Split(const char* commandLine, TArgv& argv) {
  char line[CTextBufferSize];
  const char* p = ToCText(FromCText(commandLine), line);
  size_t used = 0;
  for (;;) {
    TShortString item;
    p = ScanParam(p, item);
    if (item.empty()) break;
    argv.Items[argv.Count++] = ToCText(item, argv.Store + used);
    used += item.size() + 1;
  }
  argv.Items[argv.Count] = nullptr;
}

// Below FirstValidInstance, with the meanings the desktop platform gives these numbers.
TInstance NotStarted(int err) {
  switch (err) {
    case ENOENT: return 2;   // file not found
    case ENOTDIR: return 3;  // path not found
    case EACCES:
    case EPERM: return 5;    // access denied
    case ENOEXEC: return 11; // not a program
    default: return 0;       // out of memory or resources
  }
}

TInstance InstanceOf(pid_t pid) { return static_cast<TInstance>(pid) + FirstValidInstance; }
pid_t PidOf(TInstance instance) { return static_cast<pid_t>(instance - FirstValidInstance); }

// Starts the program with the signals as the loader's caller would have given them to it.
int Spawn(pid_t& pid, char* const* argv, const posix_spawn_file_actions_t* actions, const sigset_t& toDefault,
          const sigset_t& mask) {
  posix_spawnattr_t attr;
  int err = posix_spawnattr_init(&attr);
  if (err != 0) return err;
  err = posix_spawnattr_setsigdefault(&attr, &toDefault);
  if (err == 0) err = posix_spawnattr_setsigmask(&attr, &mask);
  if (err == 0) err = posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
  // posix_spawn, not posix_spawnp: the exact path, and a failure of exec comes back here.
  if (err == 0) err = posix_spawn(&pid, argv[0], actions, &attr, argv, environ);
  posix_spawnattr_destroy(&attr);
  return err;
}

}  // namespace

TInstance StartChild(char* const* Argv, const posix_spawn_file_actions_t* Actions) {
  // Held so that no SIGTERM or SIGHUP falls between the start and the moment it can be
  // passed on; what arrived meanwhile reaches the program once the hold ends.
  TSignalsHeld held;
  sigset_t toDefault;
  EnterChildRun(toDefault);
  pid_t pid = 0;
  int err = Spawn(pid, Argv, Actions, toDefault, held.Previous());
  if (err != 0) {
    LeaveChildRun();
    return NotStarted(err);
  }
  ChildStarted(pid);
  return InstanceOf(pid);
}

TInstance TPosixHost::StartProgram(const char* CommandLine, int /*Show*/) {
  TArgv argv;
  Split(CommandLine, argv);
  if (argv.Count == 0) return NotStarted(ENOENT);
  return StartChild(argv.Items, nullptr);
}

int TPosixHost::WaitForProgram(TInstance Instance) {
  pid_t pid = PidOf(Instance);
  // Wait for the end without reaping, so that nothing is passed on to a process that has
  // taken over the number once it is free.
  siginfo_t info;
  int rc;
  do {
    memset(&info, 0, sizeof info);
    rc = ::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOWAIT);
  } while (rc != 0 && errno == EINTR);

  int status = 0;
  pid_t reaped;
  {
    TSignalsHeld held;
    LeaveChildRun();
    do {
      reaped = ::waitpid(pid, &status, 0);
    } while (reaped < 0 && errno == EINTR);
  }
  if (rc != 0 || reaped != pid) return ExitEndUnknown;
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  if (WIFSIGNALED(status)) return ExitBySignal(WTERMSIG(status));
  return ExitEndUnknown;
}
