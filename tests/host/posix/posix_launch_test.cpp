// Starting and awaiting a program with the real POSIX host.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "host/host.h"
#include "host/posix/posix_host.h"
#include "tests/support/posix/posix_test_support.h"
#include "tests/support/temp_dir.h"

namespace {

// Starts Argv[0] with the rest as its parameters, as the host starts a program, and waits; the
// result, or -1 when nothing was started.
int Start(std::vector<std::string> argv) {
  std::vector<char*> items;
  for (std::string& a : argv) items.push_back(a.data());
  items.push_back(nullptr);
  TChildStart start;
  start.Argv = items.data();
  int err = 0;
  const pid_t pid = StartChild(start, err);
  if (pid < 0) return -1;
  return WaitForChild(pid);
}

int Shell(const std::string& script) { return Start({"/bin/sh", "-c", script}); }

double CpuSeconds() {
  rusage use;
  ::getrusage(RUSAGE_SELF, &use);
  return static_cast<double>(use.ru_utime.tv_sec + use.ru_stime.tv_sec) +
         static_cast<double>(use.ru_utime.tv_usec + use.ru_stime.tv_usec) / 1e6;
}

}  // namespace

TEST(PosixLaunch, EachItemIsOneElementAsItStands) {
  TTempDir dir;
  std::string script = dir.File("record args");
  WriteText(script, "#!/bin/sh\nfor a in \"$0\" \"$@\"; do printf '[%s]\\n' \"$a\"; done > \"$RECORD\"\n");
  ASSERT_EQ(::chmod(script.c_str(), 0700), 0);
  // The environment is passed on.
  TEnvVar record("RECORD", dir.File("out").c_str());

  EXPECT_EQ(Start({script, "x", "a b", "", "\"q\"q", "/NAME=x\" \"/SP-", " "}), 0);
  EXPECT_EQ(ReadText(dir.File("out")),
            "[" + script + "]\n[x]\n[a b]\n[]\n[\"q\"q]\n[/NAME=x\" \"/SP-]\n[ ]\n");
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
  for (const Row& r : rows) EXPECT_EQ(Shell(r.Script), r.Expected) << r.Script;
}

TEST(PosixLaunch, TheProgramGetsDefaultSignalsAndAnEmptyMask) {
  // The loader ignores or holds these while it starts the program; the program must not
  // inherit that. A core dump of SIGQUIT would only leave a file behind.
  rlimit noCore{0, 0};
  rlimit old;
  ::getrlimit(RLIMIT_CORE, &old);
  noCore.rlim_max = old.rlim_max;
  ::setrlimit(RLIMIT_CORE, &noCore);
  for (int sig : {SIGINT, SIGQUIT, SIGTERM, SIGHUP, SIGUSR1, SIGPIPE, SIGALRM})
    EXPECT_EQ(Shell("kill -" + std::to_string(sig) + " $$; exit 3"), 128 + sig) << sig;
  ::setrlimit(RLIMIT_CORE, &old);

  // Nothing ignored or blocked at all, as the kernel tells it: the C library's own signals too.
  TTempDir dir;
  EXPECT_EQ(Shell("exec grep -E '^Sig(Ign|Blk)' /proc/self/status > " + dir.File("status")), 0);
  EXPECT_EQ(ReadText(dir.File("status")), "SigBlk:\t0000000000000000\nSigIgn:\t0000000000000000\n");
}

TEST(PosixLaunch, ASignalIgnoredAtTheStartStaysIgnored) {
  struct sigaction ignore {}, old{};
  ignore.sa_handler = SIG_IGN;
  ::sigaction(SIGHUP, &ignore, &old);
  EXPECT_EQ(Shell("kill -HUP $$; exit 5"), 5);
  struct sigaction now {};
  ::sigaction(SIGHUP, nullptr, &now);
  EXPECT_EQ(now.sa_handler, SIG_IGN);
  ::sigaction(SIGHUP, &old, nullptr);
}

TEST(PosixLaunch, TheExitCodeSurvivesAnIgnoredSigchld) {
  struct sigaction ignore {}, old{};
  ignore.sa_handler = SIG_IGN;
  ::sigaction(SIGCHLD, &ignore, &old);
  EXPECT_EQ(Shell("exit 9"), 9);
  // The program has it ignored as the loader was started with it, though not the loader's run
  // (no shell: a shell takes its default action back).
  TTempDir dir;
  EXPECT_EQ(Start({"/bin/cp", "/proc/self/status", dir.File("status")}), 0);
  EXPECT_NE(ReadText(dir.File("status")).find("\nSigIgn:\t0000000000010000\n"), std::string::npos);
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

  const std::string paths[] = {
      "",                        // nothing to start
      dir.File("missing"),       // no such file
      unreadable,                // not runnable
      garbage,                   // not a program
      folder,                    // a folder
      dir.File("missing/x"),     // no such folder
      unreadable + "/x",         // not a folder
      "sh",                      // no search of PATH: "sh" is not in the working folder
  };
  for (const std::string& path : paths) EXPECT_EQ(Start({path, "-c", "true"}), -1) << path;
}

TEST(PosixLaunch, OnlyTheProgramItselfIsAwaited) {
  timespec start, end;
  ::clock_gettime(CLOCK_MONOTONIC, &start);
  // What the program leaves running is not waited for.
  EXPECT_EQ(Shell("sleep 3 >/dev/null 2>&1 & exit 4"), 4);
  ::clock_gettime(CLOCK_MONOTONIC, &end);
  EXPECT_LT(end.tv_sec - start.tv_sec, 2);
}

TEST(PosixLaunch, TheWaitUsesNoProcessor) {
  double before = CpuSeconds();
  timespec start, end;
  ::clock_gettime(CLOCK_MONOTONIC, &start);
  EXPECT_EQ(Start({"/bin/sleep", "0.3"}), 0);
  ::clock_gettime(CLOCK_MONOTONIC, &end);
  double waited = static_cast<double>(end.tv_sec - start.tv_sec) + static_cast<double>(end.tv_nsec - start.tv_nsec) / 1e9;
  EXPECT_GE(waited, 0.3);
  // A loop that polls would spend about the whole wait on the processor.
  EXPECT_LT(CpuSeconds() - before, 0.1);
}
