// Starting and awaiting a program with the real POSIX host.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "host/posix/posix_host.h"
#include "tests/support/posix/posix_test_support.h"
#include "tests/support/temp_dir.h"

namespace {

char* NoArgs[] = {nullptr};

// Starts the command line and waits; the result, or -1 when nothing was started.
int RunLine(const std::string& commandLine) {
  TPosixHost host(0, NoArgs);
  TInstance inst = host.StartProgram(commandLine.c_str(), SwShow);
  if (inst < FirstValidInstance) return -1;
  return host.WaitForProgram(inst);
}

double CpuSeconds() {
  rusage use;
  ::getrusage(RUSAGE_SELF, &use);
  return static_cast<double>(use.ru_utime.tv_sec + use.ru_stime.tv_sec) +
         static_cast<double>(use.ru_utime.tv_usec + use.ru_stime.tv_usec) / 1e6;
}

}  // namespace

TEST(PosixLaunch, SplitsTheLineByTheLoadersRules) {
  TTempDir dir;
  std::string script = dir.File("record args");
  WriteText(script, "#!/bin/sh\nfor a in \"$0\" \"$@\"; do printf '%s\\n' \"$a\"; done > \"$RECORD\"\n");
  ASSERT_EQ(::chmod(script.c_str(), 0700), 0);
  // The environment is passed on.
  TEnvVar record("RECORD", dir.File("out").c_str());

  EXPECT_EQ(RunLine("\"" + script + "\" x \"a b\" y\"\"z  \"\" \"q\"q"), 0);
  EXPECT_EQ(ReadText(dir.File("out")), script + "\nx\na b\nyz\nqq\n");
}

TEST(PosixLaunch, PassesTheExitCodeOnAnd128PlusTheSignal) {
  struct Row {
    std::string Script;
    int Expected;
  } rows[] = {
      {"exit 0", 0},
      {"exit 42", 42},
      {"exit 255", 255},
      {"kill -USR1 $$", 128 + SIGUSR1},
      {"kill -KILL $$", 128 + SIGKILL},
  };
  for (const Row& r : rows) EXPECT_EQ(RunLine("/bin/sh -c \"" + r.Script + "\""), r.Expected) << r.Script;
}

TEST(PosixLaunch, TheProgramGetsDefaultSignalsAndAnEmptyMask) {
  // The loader ignores or holds these while it starts the program; the program must not
  // inherit that. A core dump of SIGQUIT would only leave a file behind.
  rlimit noCore{0, 0};
  rlimit old;
  ::getrlimit(RLIMIT_CORE, &old);
  noCore.rlim_max = old.rlim_max;
  ::setrlimit(RLIMIT_CORE, &noCore);
  for (int sig : {SIGINT, SIGQUIT, SIGTERM, SIGHUP})
    EXPECT_EQ(RunLine("/bin/sh -c \"kill -" + std::to_string(sig) + " $$; exit 3\""), 128 + sig) << sig;
  ::setrlimit(RLIMIT_CORE, &old);
}

TEST(PosixLaunch, ASignalIgnoredAtTheStartStaysIgnored) {
  struct sigaction ignore {}, old{};
  ignore.sa_handler = SIG_IGN;
  ::sigaction(SIGHUP, &ignore, &old);
  EXPECT_EQ(RunLine("/bin/sh -c \"kill -HUP $$; exit 5\""), 5);
  struct sigaction now {};
  ::sigaction(SIGHUP, nullptr, &now);
  EXPECT_EQ(now.sa_handler, SIG_IGN);
  ::sigaction(SIGHUP, &old, nullptr);
}

TEST(PosixLaunch, TheExitCodeSurvivesAnIgnoredSigchld) {
  struct sigaction ignore {}, old{};
  ignore.sa_handler = SIG_IGN;
  ::sigaction(SIGCHLD, &ignore, &old);
  EXPECT_EQ(RunLine("/bin/sh -c \"exit 9\""), 9);
  struct sigaction now {};
  ::sigaction(SIGCHLD, nullptr, &now);
  EXPECT_EQ(now.sa_handler, SIG_IGN);
  ::sigaction(SIGCHLD, &old, nullptr);
}

TEST(PosixLaunch, WhatCannotBeStarted) {
  TTempDir dir;
  std::string unreadable = dir.File("no-exec");
  WriteText(unreadable, "#!/bin/sh\nexit 0\n");
  ASSERT_EQ(::chmod(unreadable.c_str(), 0600), 0);
  std::string garbage = dir.File("garbage");
  static const char bytes[] = "\x7F\x45\x4C\x00 not a program\x01\x02\x03";
  WriteText(garbage, std::string(bytes, sizeof bytes - 1));
  ASSERT_EQ(::chmod(garbage.c_str(), 0700), 0);
  std::string folder = dir.File("folder");
  ASSERT_EQ(::mkdir(folder.c_str(), 0700), 0);

  const std::string lines[] = {
      "",                        // nothing to start
      "   ",                     //
      dir.File("missing"),       // no such file
      unreadable,                // not runnable
      garbage,                   // not a program
      folder,                    // a folder
      dir.File("missing/x"),     // no such folder
      unreadable + "/x",         // not a folder
      "sh -c true",              // no search of PATH: "sh" is not in the working folder
  };
  for (const std::string& line : lines) {
    TPosixHost host(0, NoArgs);
    EXPECT_LT(host.StartProgram(line.c_str(), SwShow), FirstValidInstance) << line;
  }
}

TEST(PosixLaunch, OnlyTheProgramItselfIsAwaited) {
  timespec start, end;
  ::clock_gettime(CLOCK_MONOTONIC, &start);
  // What the program leaves running is not waited for.
  EXPECT_EQ(RunLine("/bin/sh -c \"sleep 3 >/dev/null 2>&1 & exit 4\""), 4);
  ::clock_gettime(CLOCK_MONOTONIC, &end);
  EXPECT_LT(end.tv_sec - start.tv_sec, 2);
}

TEST(PosixLaunch, TheWaitUsesNoProcessor) {
  double before = CpuSeconds();
  timespec start, end;
  ::clock_gettime(CLOCK_MONOTONIC, &start);
  EXPECT_EQ(RunLine("/bin/sleep 0.3"), 0);
  ::clock_gettime(CLOCK_MONOTONIC, &end);
  double waited = static_cast<double>(end.tv_sec - start.tv_sec) + static_cast<double>(end.tv_nsec - start.tv_nsec) / 1e9;
  EXPECT_GE(waited, 0.3);
  // A loop that polls would spend about the whole wait on the processor.
  EXPECT_LT(CpuSeconds() - before, 0.1);
}
