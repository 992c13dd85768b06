// Starting and awaiting a program on POSIX. Each item of the parameters is one element of the
// program's argument vector, as it stands; the program is run by that exact path or from its
// descriptor (no search of PATH). The wait blocks in waitpid: no processor time is used.
//
// The program is started with vfork: the child shares the loader's memory, and the loader waits,
// until the exec. So the child's part makes only async-signal-safe calls and writes no memory
// but its stack and errno. It reports a failed exec on a pipe, not in that shared memory: where
// vfork is a plain fork (an emulator such as qemu-user makes it one), the report still arrives.
#include <errno.h>
#include <stdlib.h>
#include <fcntl.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "host/host.h"
#include "host/posix/posix_host.h"
#include "platform/posix_fd.h"
#include "platform/posix_signals.h"
#include "runtime/exit_code.h"

extern char** environ;

namespace {

bool SameFile(int fd, const char* path) {
  struct stat byFd, byPath;
  return ::fstat(fd, &byFd) == 0 && ::stat(path, &byPath) == 0 && byFd.st_dev == byPath.st_dev &&
         byFd.st_ino == byPath.st_ino;
}

// Standard streams on /dev/null and nothing else open but `keep` (above them).
bool QuietStreams(int keep, int limit) {
  int null = ::open("/dev/null", O_RDWR);
  if (null < 0) return false;
  for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd)
    if (null != fd && ::dup2(null, fd) < 0) return false;
  auto kept = static_cast<unsigned>(keep);
  CloseDescriptors(STDERR_FILENO + 1, kept - 1, limit);
  CloseDescriptors(kept + 1, ~0U, limit);
  return true;
}

// The child: its descriptors and signals set, then the program. Reports why it could not be
// started on `report` (close-on-exec: a successful start closes it unwritten).
[[noreturn]] __attribute__((noinline)) void RunChild(const TChildStart& start, const TChildSignals& signals,
                                                     const sigset_t& mask, int report, int limit) {
  int err = 0;
  if (start.QuietStreams && !QuietStreams(report, limit)) err = errno;
  // The child's own descriptor table: the loader's descriptor stays close-on-exec.
  if (err == 0 && start.InheritFd >= 0 && ::fcntl(start.InheritFd, F_SETFD, 0) != 0) err = errno;
  if (err == 0) {
    GiveChildDefaultSignals(signals, mask);
    char* const* argv = start.Argv;
    if (start.ExecFd >= 0) {
      // A #! script's interpreter opens it by name, which a close-on-exec descriptor cannot
      // give it: the name then, as long as it still names that file. The kernel refuses such
      // a script from a descriptor (ENOENT), but where execveat is missing or emulated (old
      // kernels, qemu-user) the interpreter would be started on /proc/self/fd/N, which it
      // cannot open: a script is known by its first bytes before anything is started.
      char magic[2];
      const bool script = ::pread(start.ExecFd, magic, sizeof magic, 0) == 2 && magic[0] == '#' && magic[1] == '!';
      if (!script) ::fexecve(start.ExecFd, argv, environ);
      if (script || errno == ENOENT) {
        if (SameFile(start.ExecFd, argv[0])) ::execve(argv[0], argv, environ);
        errno = ENOENT;
      }
    } else {
      ::execve(argv[0], argv, environ);
    }
    err = errno;
  }
  while (::write(report, &err, sizeof err) < 0 && errno == EINTR) {
  }
  ::_exit(127);
}

// The child, started with vfork: the loader goes on once it has run its program or ended. Neither
// this nor the child's part is inlined, so the child runs in frames of its own below this one,
// and nothing of this frame is used after the vfork but its result. The child's pid, or -1 with
// errno.
__attribute__((noinline)) pid_t VforkChild(const TChildStart& start, const TChildSignals& signals,
                                           const sigset_t& mask, int report, int limit) {
  pid_t pid = ::vfork();
  if (pid == 0) RunChild(start, signals, mask, report, limit);
  return pid;
}

// N in decimal, into Text (12 bytes), for N of 0 or more.
const char* DecimalOf(int n, char* text) {
  char* p = text + 11;
  *p = '\0';
  do {
    *--p = static_cast<char>('0' + n % 10);
    n /= 10;
  } while (n > 0);
  return p;
}

// A pipe whose ends are above the standard streams, both close-on-exec.
bool ReportPipe(TFd& readEnd, TFd& writeEnd) {
  int ends[2];
  if (::pipe2(ends, O_CLOEXEC) != 0) return false;
  readEnd = TFd(ends[0]);
  writeEnd = TFd(ends[1]);
  for (TFd* end : {&readEnd, &writeEnd}) {
    if (end->Get() > STDERR_FILENO) continue;
    *end = TFd(::fcntl(end->Get(), F_DUPFD_CLOEXEC, STDERR_FILENO + 1));
    if (!end->IsOpen()) return false;
  }
  return true;
}

}  // namespace

TStartResult StartResultOf(int Err) {
  switch (Err) {
    case EAGAIN:  // the process limit
    case ENOMEM:
    case EMFILE:  // no descriptor left for the start's report
    case ENFILE: return TStartResult::NoResources;
    // Not a program the kernel runs: a data file, a script without #!, another system's or
    // processor's program.
    case ENOEXEC: return TStartResult::NotAProgram;
    default: return TStartResult::CannotRun;
  }
}

pid_t StartChild(const TChildStart& Start, int& Err) {
  // Held so that no signal falls between the start and the moment it can be passed on; what
  // arrived meanwhile reaches the program once the hold ends.
  TSignalsHeld held;
  EnterChildRun();
  TFd readEnd, writeEnd;
  if (!ReportPipe(readEnd, writeEnd)) {
    Err = errno;
    LeaveChildRun();
    return -1;
  }
  const int limit = DescriptorScanLimit();

  TChildSignals signals;
  PlanChildSignals(signals);

  // Every signal is held in the child until it has its default actions.
  sigset_t all, before;
  sigfillset(&all);
  ::sigprocmask(SIG_BLOCK, &all, &before);
  pid_t pid = VforkChild(Start, signals, held.Previous(), writeEnd.Get(), limit);
  int forkErr = errno;
  ::sigprocmask(SIG_SETMASK, &before, nullptr);
  writeEnd.Close();
  if (pid < 0) {
    LeaveChildRun();
    Err = forkErr;
    return -1;
  }

  int err = 0;
  ssize_t got;
  do {
    got = ::read(readEnd.Get(), &err, sizeof err);
  } while (got < 0 && errno == EINTR);
  if (got == static_cast<ssize_t>(sizeof err)) {
    // It did not start: nothing to pass signals on to, and nothing left running.
    LeaveChildRun();
    while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
    }
    Err = err;
    return -1;
  }
  ChildStarted(pid);
  return pid;
}

TArgsFit TPosixHost::FitProgramArgs(const TTempProgram&, const TArgList&) { return {}; }

bool TPosixHost::HandOverFile(const TFileChannel& Reader, const char* Variable) {
  if (Reader.Device != &FileDevice || !Reader.IsOpen()) return false;
  int fd = static_cast<int>(Reader.Handle);
  if (fd <= STDERR_FILENO) {
    // The program's standard streams are its own: the file goes above them.
    HandOverCopy = TFd(::fcntl(fd, F_DUPFD_CLOEXEC, STDERR_FILENO + 1));
    if (!HandOverCopy.IsOpen()) return false;
    fd = HandOverCopy.Get();
  }
  HandOverFd = fd;
  HandOverVariable = Variable;
  return true;
}

TStartResult TPosixHost::StartProgram(TTempProgram& Program, const TArgList& Args, TStartedProgram& Started) {
  if (!Holds(Program)) return TStartResult::CannotRun;
  char path[CTextBufferSize];
  char* argv[TArgList::MaxItems + 2];
  int n = 0;
  argv[n++] = ToCText(Program.Path, path);
  for (int i = 0; i < Args.Count(); ++i) argv[n++] = const_cast<char*>(Args.Item(i));
  argv[n] = nullptr;
  TChildStart start;
  start.Argv = argv;
  // A program open for writing cannot be started; nothing writes it any more.
  {
    TSignalsHeld held;
    GuardClosesFirst(Temp.Read.Get(), -1);
    Temp.Write.Close();
  }
  start.ExecFd = Temp.Read.Get();
  // The variable is set for this start alone: what the loader starts later (nothing does) or
  // started before does not see it.
  char number[12];
  const bool handing = HandOverFd >= 0 && ::setenv(HandOverVariable, DecimalOf(HandOverFd, number), 1) == 0;
  if (handing) start.InheritFd = HandOverFd;
  int err = 0;
  const pid_t pid = StartChild(start, err);
  if (handing) ::unsetenv(HandOverVariable);
  if (pid < 0) return StartResultOf(err);
  Started.Id = static_cast<uintptr_t>(pid);
  return TStartResult::Started;
}

int TPosixHost::WaitForProgram(TStartedProgram& Started) {
  const auto pid = static_cast<pid_t>(Started.Id);
  Started = TStartedProgram();
  return WaitForChild(pid);
}

int WaitForChild(pid_t pid) {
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
