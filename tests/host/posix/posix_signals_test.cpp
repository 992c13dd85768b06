// Signals while the temporary file exists and while the setup program runs, and the guards the
// tools set on the same mechanism. Each case that delivers a signal runs in a forked process
// standing in for the loader or the tool.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "host/posix/posix_host.h"
#include "platform/posix_signals.h"
#include "runtime/file_channel.h"
#include "runtime/write_sink.h"
#include "tests/support/failure_of.h"
#include "tests/support/posix/posix_test_support.h"
#include "tests/support/posix/run_program.h"
#include "tests/support/temp_dir.h"

namespace {

char* NoArgs[] = {nullptr};

sighandler_t HandlerOf(int sig) {
  struct sigaction now {};
  ::sigaction(sig, nullptr, &now);
  return now.sa_handler;
}

// The temporary program, made; its path into Name.
bool MakeTemp(TPosixHost& host, TTempProgram& program, std::string& name) {
  TTempFailure failure;
  if (!host.CreateTempProgram("INS", program, failure)) return false;
  name = std::string(program.Path.view());
  return true;
}

}  // namespace

// Every signal whose default action would end the program, but SIGKILL and SIGSTOP (SIGXFSZ is
// a write's failure instead).
std::vector<int> Ending() {
  std::vector<int> sigs = {SIGINT,    SIGQUIT, SIGTERM, SIGHUP, SIGXCPU, SIGUSR1, SIGUSR2, SIGALRM,
                           SIGPIPE,   SIGVTALRM, SIGPROF, SIGIO, SIGPWR,  SIGSTKFLT, SIGSYS, SIGTRAP,
                           SIGABRT,   SIGBUS,  SIGFPE,  SIGILL, SIGSEGV};
  for (int sig = SIGRTMIN; sig <= SIGRTMAX; ++sig) sigs.push_back(sig);
  return sigs;
}

void NoCoreDumps() {
  struct rlimit noCore = {0, 0};
  ::setrlimit(RLIMIT_CORE, &noCore);
}

TEST(PosixSignals, DuringExtractionRemoveTheFileAndEndWith128PlusTheSignal) {
  for (int sig : Ending()) {
    TTempDir dir;
    TEnvVar tmpdir("TMPDIR", dir.Path().c_str());
    int status = InChild([sig] {
      TPosixHost host(0, NoArgs);
      THostScope scope(host);
      TTempProgram program;
      std::string name;
      if (!MakeTemp(host, program, name)) return 90;
      // As the extraction does: the file open for writing, part of it written.
      TFileChannel writer;
      if (host.OpenTempWriter(program, writer)) return 92;
      WriteExact(writer, "partial", 7);
      ::raise(sig);
      return 91;
    });
    EXPECT_EQ(ExitCodeOf(status), 128 + sig) << sig;
    EXPECT_TRUE(Entries(dir.Path()).empty()) << sig;
  }
}

// A fault of the program itself cannot be passed on or survived: the file goes, then the fault
// ends the program as it would have.
TEST(PosixSignals, AFaultDuringExtractionRemovesTheFileAndEndsTheProgram) {
  TTempDir dir;
  TEnvVar tmpdir("TMPDIR", dir.Path().c_str());
  int status = InChild([] {
    NoCoreDumps();
    TPosixHost host(0, NoArgs);
    TTempProgram program;
    std::string name;
    if (!MakeTemp(host, program, name)) return 90;
    __builtin_trap();
  });
  // The trap instruction: ud2 on x86 raises SIGILL, brk on 64-bit ARM SIGTRAP.
#if defined(__aarch64__)
  EXPECT_EQ(ExitCodeOf(status), KilledBySignal(SIGTRAP));
#else
  EXPECT_EQ(ExitCodeOf(status), KilledBySignal(SIGILL));
#endif
  EXPECT_TRUE(Entries(dir.Path()).empty());
}

// A file-size limit makes the write fail as "Disk full" instead of ending the loader with the
// file left behind; the limit's signal does what it did before once the file is gone.
TEST(PosixSignals, AFileSizeLimitDuringExtractionIsADiskFull) {
  TTempDir dir;
  TEnvVar tmpdir("TMPDIR", dir.Path().c_str());
  int status = InChild([] {
    struct rlimit limit = {4096, 4096};
    if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) return 90;
    TPosixHost host(0, NoArgs);
    TTempProgram program;
    std::string name;
    if (!MakeTemp(host, program, name)) return 91;
    TFileChannel writer;
    if (host.OpenTempWriter(program, writer)) return 95;
    // Longer than the sink carries to its next write, so that the write itself meets the limit.
    static char block[HostWriteUnitBytes + 8192];
    std::string failure;
    {
      TWriteSink sink(writer, 0);
      failure = FailureOf([&] { sink.Write(block, sizeof block); });
    }
    CloseChannel(writer);
    if (failure != "Disk full") return 92;
    if (!host.RemoveTempProgram(program)) return 93;
    return HandlerOf(SIGXFSZ) == SIG_DFL ? 0 : 94;
  });
  EXPECT_EQ(ExitCodeOf(status), 0);
  EXPECT_TRUE(Entries(dir.Path()).empty());
}

TEST(PosixSignals, ASignalIgnoredAtTheStartStaysIgnored) {
  TTempDir dir;
  TEnvVar tmpdir("TMPDIR", dir.Path().c_str());
  int status = InChild([] {
    ::signal(SIGHUP, SIG_IGN);
    TPosixHost host(0, NoArgs);
    TTempProgram program;
    std::string name;
    if (!MakeTemp(host, program, name)) return 90;
    ::raise(SIGHUP);
    if (::access(name.c_str(), F_OK) != 0) return 91;
    if (!host.RemoveTempProgram(program)) return 92;
    return HandlerOf(SIGHUP) == SIG_IGN ? 0 : 93;
  });
  EXPECT_EQ(ExitCodeOf(status), 0);
  EXPECT_TRUE(Entries(dir.Path()).empty());
}

TEST(PosixSignals, DeletingTheFileGivesTheSignalsBack) {
  TTempDir dir;
  TEnvVar tmpdir("TMPDIR", dir.Path().c_str());
  sighandler_t before[] = {HandlerOf(SIGINT), HandlerOf(SIGQUIT), HandlerOf(SIGTERM), HandlerOf(SIGHUP)};
  TPosixHost host(0, NoArgs);
  TTempProgram program;
  std::string name;
  ASSERT_TRUE(MakeTemp(host, program, name));
  EXPECT_NE(HandlerOf(SIGTERM), before[2]);
  EXPECT_TRUE(host.RemoveTempProgram(program));
  sighandler_t after[] = {HandlerOf(SIGINT), HandlerOf(SIGQUIT), HandlerOf(SIGTERM), HandlerOf(SIGHUP)};
  for (int i = 0; i < 4; ++i) EXPECT_EQ(after[i], before[i]) << i;
}

TEST(PosixSignals, WhileTheProgramRunsEverySignalIsPassedOnAndTheFileStays) {
  for (int sig : Ending()) {
    // The terminal gives those two to the program itself.
    if (sig == SIGINT || sig == SIGQUIT) continue;
    TTempDir dir;
    TEnvVar tmpdir("TMPDIR", dir.Path().c_str());
    const std::string number = std::to_string(sig);
    std::string script = "trap 'exit 7' " + number + "; kill -INT $PPID; kill -QUIT $PPID; kill -" + number +
                         " $PPID; i=0; while [ $i -lt 300 ]; do sleep 0.01; i=$((i+1)); done; exit 3";
    int status = InChild([&script] {
      TPosixHost host(0, NoArgs);
      TTempProgram program;
      std::string name;
      if (!MakeTemp(host, program, name)) return 90;
      char shell[] = "/bin/sh", dashC[] = "-c";
      char* argv[] = {shell, dashC, script.data(), nullptr};
      TChildStart start;
      start.Argv = argv;
      int err = 0;
      const pid_t pid = StartChild(start, err);
      if (pid < 0) return 91;
      // SIGINT and SIGQUIT did not end this process; the program had the signal.
      int code = WaitForChild(pid);
      if (code != 7) return code;
      if (::access(name.c_str(), F_OK) != 0) return 92;
      // Back to the extraction's rule: a signal now removes the file.
      ::raise(SIGTERM);
      return 93;
    });
    EXPECT_EQ(ExitCodeOf(status), 128 + SIGTERM) << sig;
    EXPECT_TRUE(Entries(dir.Path()).empty()) << sig;
  }
}

// Until its exec the program being started has the loader's handlers (the exec gives them their
// default actions): a signal that comes before takes its default action there all the same,
// while the loader itself, in the same run, is not ended by it.
TEST(PosixSignals, ASignalBeforeTheProgramsExecTakesItsDefaultAction) {
  for (int sig : {SIGTERM, SIGHUP, SIGUSR1, SIGPIPE, SIGRTMIN}) {
    int status = InChild([sig] {
      {
        TSignalsHeld held;
        EnterChildRun();
      }
      pid_t starting = ::fork();
      if (starting == 0) {
        ::raise(sig);
        ::_exit(90);
      }
      int childStatus = 0;
      if (::waitpid(starting, &childStatus, 0) != starting) return 91;
      // Nothing to pass it on to yet: the loader goes on.
      ::raise(sig);
      {
        TSignalsHeld held;
        LeaveChildRun();
      }
      return WIFSIGNALED(childStatus) && WTERMSIG(childStatus) == sig ? 0 : 92;
    });
    EXPECT_EQ(ExitCodeOf(status), 0) << sig;
  }
}

// distpack's partial output: removed, and the tool ends of the signal itself.
TEST(PosixSignals, AToolsRemovingGuardRemovesTheFileAndEndsOfTheSignal) {
  for (int sig : Ending()) {
    TTempDir dir;
    const std::string partial = dir.File("partial");
    WriteText(partial, "half");
    int status = InChild([&] {
      NoCoreDumps();
      {
        TSignalsHeld held;
        if (!GuardPaths(partial.c_str(), "", TSignalEnd::Raise)) return 90;
      }
      ::raise(sig);
      return 91;
    });
    EXPECT_EQ(ExitCodeOf(status), KilledBySignal(sig)) << sig;
    EXPECT_TRUE(Entries(dir.Path()).empty()) << sig;
  }
}

// demo-setup's install: the signal is noted and the run goes on to take back what it wrote; a
// file-size limit fails the write; afterwards the signals are as they were.
TEST(PosixSignals, ANotingGuardNotesTheSignalAndTheProgramGoesOn) {
  int status = InChild([] {
    {
      TSignalsHeld held;
      if (!NoteSignals()) return 90;
      if (GuardPaths("/nonexistent", "", TSignalEnd::Raise)) return 91;  // one guard at a time
    }
    ::raise(SIGTERM);
    ::raise(SIGHUP);
    if (NotedSignal() != SIGHUP) return 92;
    if (HandlerOf(SIGXFSZ) != SIG_IGN) return 93;
    {
      TSignalsHeld held;
      ReleaseGuard();
    }
    return HandlerOf(SIGTERM) == SIG_DFL && HandlerOf(SIGXFSZ) == SIG_DFL ? 0 : 94;
  });
  EXPECT_EQ(ExitCodeOf(status), 0);
}

// Under a noting guard a wait in the kernel ends when a signal comes: an open of a FIFO that no
// one writes gives up instead of absorbing the signal.
TEST(PosixSignals, ANotingGuardEndsAWaitingOpen) {
  TTempDir dir;
  const std::string fifo = dir.File("fifo");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  int status = InChild([&fifo] {
    {
      TSignalsHeld held;
      if (!NoteSignals()) return 90;
    }
    TPosixHost host(0, NoArgs);
    struct itimerval soon = {{0, 0}, {0, 100000}};
    ::setitimer(ITIMER_REAL, &soon, nullptr);
    TFileChannel f;
    if (!(host.OpenRead(fifo.c_str(), TFaultFile::Named, f) == IoSystemError(EINTR))) return 91;
    return NotedSignal() == SIGALRM ? 0 : 92;
  });
  EXPECT_EQ(ExitCodeOf(status), 0);
}
