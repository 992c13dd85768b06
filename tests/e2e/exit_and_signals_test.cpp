// The setup program's end passed on, signals while it runs, and what it starts with: default
// signals and no descriptor of the loader's.
#include "tests/e2e/loader_run.h"

#include <signal.h>
#include <spawn.h>
#include <sys/types.h>
#include <sys/wait.h>

#include <string>
#include <vector>

namespace e2e {

TEST_F(LoaderRun, TheSetupProgramsExitCodeIsPassedOn) {
  std::string dist = Make(Plan(true));
  struct Row {
    TEnv Env;
    int Expected;
  } rows[] = {
      {{{"SETUP_EXIT", "0"}}, 0},
      {{{"SETUP_EXIT", "1"}}, 1},
      {{{"SETUP_EXIT", "42"}}, 42},
      {{{"SETUP_EXIT", "255"}}, 255},
      {{{"SETUP_MODE", "kill"}}, 128 + SIGUSR1},
  };
  for (const Row& r : rows) {
    ::unlink(Root.File("record").c_str());
    TRunResult result = Run(dist, {}, "", r.Env);
    EXPECT_EQ(result.ExitCode, r.Expected);
    EXPECT_EQ(result.Err, "");
    EXPECT_FALSE(Recorded().empty());
    EXPECT_TRUE(Entries(TmpDir).empty());
  }
}

TEST_F(LoaderRun, SignalsWhileTheSetupProgramRuns) {
  std::string dist = Make(Plan(true));
  struct Row {
    TEnv Env;
    int Expected;
  } rows[] = {
      // The program catches SIGTERM and ends as it likes: the loader waited for it.
      {{{"SETUP_MODE", "wait-term"}, {"SETUP_EXIT", "77"}}, 77},
      // The program ends by SIGTERM.
      {{{"SETUP_MODE", "wait"}}, 128 + SIGTERM},
  };
  for (const Row& r : rows) {
    ::unlink(Root.File("record").c_str());
    TRunningProgram loader(Argv(dist, {}), Options("", r.Env));
    ASSERT_TRUE(WaitForRecord());
    // Interrupt and quit sent to the loader alone are ignored; SIGTERM reaches the program.
    ::kill(loader.Pid(), SIGINT);
    ::kill(loader.Pid(), SIGQUIT);
    ::kill(loader.Pid(), SIGTERM);
    TRunResult result = loader.Finish();
    EXPECT_EQ(result.ExitCode, r.Expected);
    EXPECT_EQ(result.Err, "");
    EXPECT_TRUE(Entries(TmpDir).empty());
  }
}

// The setup program starts with every signal at its default action and none blocked, and with
// no descriptor of the loader's: not its temporary file, folder or distribution file.
// Of the loader's files the setup program has one: the distribution file the loader checked,
// read only, under the number the variable names. The temporary program is not among them.
TEST_F(LoaderRun, TheSetupProgramStartsWithDefaultSignalsAndOnlyTheHandedOverFile) {
  std::string dist = Make(Plan(true));
  TRunResult result = Run(dist, {}, "", {{"RECORD_STATUS", Root.File("status")}});
  EXPECT_EQ(result.ExitCode, 0);
  std::string status = ReadText(Root.File("status"));
  EXPECT_NE(status.find("SigBlk:\t0000000000000000\n"), std::string::npos) << status;
  EXPECT_NE(status.find("SigIgn:\t0000000000000000\n"), std::string::npos) << status;
  EXPECT_EQ(status.find(TmpDir), std::string::npos) << status;
  const size_t handed = status.find("handed over ");
  ASSERT_NE(handed, std::string::npos) << status;
  const std::string number = status.substr(handed + 12, status.find('\n', handed) - handed - 12);
  const std::string line = "fd " + number + " " + RealPath(dist) + " read-only\n";
  EXPECT_NE(status.find(line), std::string::npos) << status;
  // No second descriptor of it: what else is there the loader inherited from its own starter.
  EXPECT_EQ(status.find(RealPath(dist), status.find(line) + line.size()), std::string::npos) << status;
  EXPECT_EQ(status.find(RealPath(dist)), status.find(line) + line.find('/')) << status;
}

// A loader started by the C library's posix_spawn (as many programs start others) has that
// library's own two signals ignored: its setup program has them at their default action all
// the same.
TEST_F(LoaderRun, TheSetupProgramGetsDefaultSignalsWhoeverStartedTheLoader) {
  std::string dist = Make(Plan(true));
  std::vector<std::string> env = {"TMPDIR=" + TmpDir, "RECORD_FILE=" + Root.File("record"),
                                  "RECORD_STATUS=" + Root.File("status")};
  std::vector<std::string> command = EmulatedCommand({dist});
  std::vector<char*> argv = VectorOf(command), envp = VectorOf(env);
  pid_t pid = 0;
  ASSERT_EQ(::posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), envp.data()), 0);
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  std::string seen = ReadText(Root.File("status"));
  EXPECT_NE(seen.find("SigIgn:\t0000000000000000\n"), std::string::npos) << seen;
}

}  // namespace e2e
