// What a run ended by SIGKILL leaves in TMPDIR (its private folder and the setup program in it)
// is removed by the next run of a loader of the same user; a living run's folder, and whatever
// is not what a run leaves, never.
#include "tests/e2e/loader_run.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

namespace e2e {

namespace {

// Waits up to 10 seconds for the private folder to hold the temporary file; its name, or empty.
std::string WaitForTempFile(const std::string& tmpDir) {
  timespec step{0, 2000000};
  for (int i = 0; i < 5000; ++i) {
    std::vector<std::string> folders = Entries(tmpDir);
    if (folders.size() == 1 && !Entries(tmpDir + "/" + folders[0]).empty()) return folders[0];
    ::nanosleep(&step, nullptr);
  }
  return "";
}

// Ends every process whose program was started from under folder (a setup program that its
// loader, killed, left running).
void EndProgramsUnder(const std::string& folder) {
  for (const std::string& entry : Entries("/proc")) {
    if (entry.find_first_not_of("0123456789") != std::string::npos) continue;
    const std::string argv0 = ReadText("/proc/" + entry + "/cmdline");
    if (argv0.rfind(folder + "/", 0) == 0) ::kill(std::stoi(entry), SIGKILL);
  }
}

}  // namespace

TEST_F(LoaderRun, WhatAKilledRunLeftIsGoneOnceAnotherRuns) {
  // A slow extraction, to be killed in the middle of it.
  writer::TDistPlan slow = writer::SimpleDistribution(writer::ReadFileBytes(SLOW_LOADER_PATH),
                                                      SetupProgramOfSize(2000000), "My App", true);
  slow.SetupLevel = 0;
  const std::string slowDist = Make(slow, nullptr, "slow.exe");
  const std::string dist = Make(Plan(true));
  struct Row {
    const char* What;
    std::string Dist;
    TEnv Env;
  } rows[] = {
      {"killed while extracting", slowDist, {{"SLOW_LOADER_READ_MS", "20"}}},
      // The setup program goes on without the loader, from its descriptor: its own folder is
      // the next run's to remove all the same.
      {"killed while the setup program runs", dist, {{"SETUP_MODE", "wait"}}},
  };
  for (const Row& r : rows) {
    ::unlink(Root.File("record").c_str());
    TRunningProgram killed(Argv(r.Dist, {}), Options("", r.Env));
    const std::string folder = WaitForTempFile(TmpDir);
    ASSERT_FALSE(folder.empty()) << r.What;
    if (r.Env.count("SETUP_MODE") != 0) {
      ASSERT_TRUE(WaitForRecord()) << r.What;
    }
    ::kill(killed.Pid(), SIGKILL);
    EXPECT_EQ(killed.Finish().ExitCode, KilledBySignal(SIGKILL)) << r.What;
    ASSERT_EQ(Entries(TmpDir), std::vector<std::string>{folder}) << r.What << ": nothing was left to remove";

    ::unlink(Root.File("record").c_str());
    TRunResult next = Run(dist, {});
    EXPECT_EQ(next.ExitCode, 0) << r.What << ": " << next.Err;
    EXPECT_FALSE(Recorded().empty()) << r.What;
    EXPECT_TRUE(Entries(TmpDir).empty()) << r.What;
    EndProgramsUnder(TmpDir);
  }
}

// A living run's folder stays, while another run comes and goes; and so does what only looks
// like a left folder: another user's name with other things in it, a link, a folder open to
// others, one with a file of another name (which a setup program may have put there), and one
// of the name an earlier release gives its folders (six letters or digits), which it holds no
// lock on: unlocked and holding only a run's file, it may still be that release's living run.
TEST_F(LoaderRun, ALivingRunsFolderAndWhatIsNotALeftFolderStay) {
  const std::string dist = Make(Plan(true));
  const std::string victim = Root.File("victim");
  ASSERT_EQ(::mkdir(victim.c_str(), 0700), 0);
  WriteText(victim + "/INS0001.tmp", "precious");
  ASSERT_EQ(::symlink(victim.c_str(), (TmpDir + "/INSlink0000").c_str()), 0);
  ASSERT_EQ(::mkdir((TmpDir + "/INSopen0000").c_str(), 0755), 0);
  ASSERT_EQ(::chmod((TmpDir + "/INSopen0000").c_str(), 0755), 0);
  ASSERT_EQ(::mkdir((TmpDir + "/INSmore0000").c_str(), 0700), 0);
  WriteText(TmpDir + "/INSmore0000/INS0001.tmp", "");
  WriteText(TmpDir + "/INSmore0000/installed.log", "the setup program's");
  ASSERT_EQ(::mkdir((TmpDir + "/INSname0").c_str(), 0700), 0);
  ASSERT_EQ(::mkdir((TmpDir + "/INSold000").c_str(), 0700), 0);
  WriteText(TmpDir + "/INSold000/INS00AF.tmp", "an earlier release's");
  ASSERT_EQ(::mkdir((TmpDir + "/INSdead0000").c_str(), 0700), 0);
  WriteText(TmpDir + "/INSdead0000/INS00AF.tmp", "left");
  std::vector<std::string> kept = {"INSlink0000", "INSmore0000", "INSname0", "INSold000", "INSopen0000"};

  TRunningProgram living(Argv(dist, {}), Options("", {{"SETUP_MODE", "wait-term"}, {"SETUP_EXIT", "5"}}));
  ASSERT_TRUE(WaitForRecord());
  std::vector<std::string> before = Entries(TmpDir);
  std::string livingFolder;
  for (const std::string& name : before)
    if (std::find(kept.begin(), kept.end(), name) == kept.end() && name != "INSdead0000") livingFolder = name;
  ASSERT_FALSE(livingFolder.empty());
  const std::vector<std::string> livingFiles = Entries(TmpDir + "/" + livingFolder);

  TRunResult other = Run(dist, {}, "", {{"RECORD_FILE", Root.File("other-record")}});
  EXPECT_EQ(other.ExitCode, 0) << other.Err;
  // The left folder is gone; all else is as it was.
  std::vector<std::string> expected = kept;
  expected.push_back(livingFolder);
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(Entries(TmpDir), expected);
  EXPECT_EQ(Entries(TmpDir + "/" + livingFolder), livingFiles);
  EXPECT_EQ(ReadText(victim + "/INS0001.tmp"), "precious");
  EXPECT_EQ(Entries(TmpDir + "/INSmore0000"), (std::vector<std::string>{"INS0001.tmp", "installed.log"}));
  EXPECT_EQ(ReadText(TmpDir + "/INSold000/INS00AF.tmp"), "an earlier release's");

  ::kill(living.Pid(), SIGTERM);
  EXPECT_EQ(living.Finish().ExitCode, 5);
  expected.erase(std::find(expected.begin(), expected.end(), livingFolder));
  EXPECT_EQ(Entries(TmpDir), expected);
}

}  // namespace e2e
