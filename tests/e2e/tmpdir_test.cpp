// $TMPDIR: one that cannot hold the file, links planted in it, and one that another user could
// change.
#include "tests/e2e/loader_run.h"

#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

namespace e2e {

// Each box names the folder, and what is wrong with it.
TEST_F(LoaderRun, TmpdirThatCannotHoldTheFile) {
  std::string dist = Make(Plan(true));
  WriteText(Root.File("a-file"), "");
  const std::string locked = Root.File("locked");
  ASSERT_EQ(::mkdir(locked.c_str(), 0500), 0);
  struct Row {
    std::string TmpDir, Box;
  } rows[] = {
      {Root.File("missing"), NoTmpDirBox(Root.File("missing"))},
      {Root.File("missing/below"), NoTmpDirBox(Root.File("missing/below"))},
      {Root.File("a-file"), NoTmpDirBox(Root.File("a-file"))},
      // Root may write any folder: only another user meets a folder it may not write.
      {locked, ::geteuid() == 0 ? "" : CannotCreateBox(locked, "File access denied")},
  };
  for (const Row& r : rows) {
    if (r.Box.empty()) continue;
    TmpDir = r.TmpDir;
    TRunResult result = Run(dist, {});
    EXPECT_EQ(result.ExitCode, 1) << r.TmpDir;
    EXPECT_EQ(result.Err, r.Box) << r.TmpDir;
    EXPECT_TRUE(Recorded().empty()) << r.TmpDir;
  }
}

TEST_F(LoaderRun, LinksPlantedInTmpdirDoNotMatter) {
  std::string victim = Root.File("victim");
  ASSERT_EQ(::mkdir(victim.c_str(), 0700), 0);
  WriteText(victim + "/file", "precious");
  std::vector<std::string> planted = {"INS", "INS0000.tmp", "INSXXXXXX", "INSXXXXXXXX"};
  for (const std::string& name : planted) ASSERT_EQ(::symlink(victim.c_str(), (TmpDir + "/" + name).c_str()), 0);
  ASSERT_EQ(::symlink((victim + "/file").c_str(), (TmpDir + "/INSfile").c_str()), 0);
  planted.push_back("INSfile");

  TRunResult result = Run(Make(Plan(true)), {});
  EXPECT_EQ(result.ExitCode, 0);
  EXPECT_EQ(result.Err, "");
  std::vector<std::string> rec = Recorded();
  ASSERT_GE(rec.size(), 2u);
  EXPECT_EQ(rec[0], "mode=700");
  EXPECT_EQ(Entries(TmpDir), planted);
  EXPECT_EQ(Entries(victim), std::vector<std::string>{"file"});
  EXPECT_EQ(ReadText(victim + "/file"), "precious");
}

// A $TMPDIR whose names another user could change is refused before anything is made there:
// the folder that could be changed is named, and nothing runs.
TEST_F(LoaderRun, ATmpdirThatAnotherUserCouldChangeIsRefused) {
  std::string dist = Make(Plan(true));
  struct Row {
    std::string What;
    std::function<std::string()> Setup;  // makes the folder and gives $TMPDIR
    std::string Named;                   // the folder named
    bool NeedsOtherUser = false;
  } rows[] = {
      {"open to all, not sticky",
       [&] {
         EXPECT_EQ(::mkdir(Root.File("open").c_str(), 0700), 0);
         EXPECT_EQ(::chmod(Root.File("open").c_str(), 0777), 0);
         return Root.File("open");
       },
       Root.File("open")},
      {"a link to a safe folder in a folder open to all",
       [&] {
         EXPECT_EQ(::mkdir(Root.File("open2").c_str(), 0700), 0);
         EXPECT_EQ(::chmod(Root.File("open2").c_str(), 0777), 0);
         EXPECT_EQ(::symlink(TmpDir.c_str(), Root.File("open2/link").c_str()), 0);
         return Root.File("open2/link");
       },
       Root.File("open2")},
      {"sticky, of another user",
       [&] {
         EXPECT_EQ(::mkdir(Root.File("sticky").c_str(), 0700), 0);
         EXPECT_EQ(::chmod(Root.File("sticky").c_str(), 01777), 0);
         EXPECT_EQ(::chown(Root.File("sticky").c_str(), *OtherUser(), static_cast<gid_t>(-1)), 0);
         return Root.File("sticky");
       },
       Root.File("sticky"), true},
  };
  for (const Row& r : rows) {
    if (r.NeedsOtherUser && !OtherUser()) {
      std::printf("skipped (needs root, to give a folder to nobody): %s\n", r.What.c_str());
      continue;
    }
    std::string tmp = r.Setup();
    TRunOptions o = Options("", {});
    o.Env["TMPDIR"] = tmp;
    TRunResult result = RunProgram(Argv(dist, {}), o);
    EXPECT_EQ(result.ExitCode, 1) << r.What;
    EXPECT_EQ(result.Err, "Error: Unable to create a temporary file: another user could change the folder " + r.Named +
                              ". Setup aborted.\n")
        << r.What;
    EXPECT_TRUE(Recorded().empty()) << r.What;
    EXPECT_TRUE(Entries(tmp).empty() || Entries(tmp) == std::vector<std::string>{"link"}) << r.What;
  }
}

// A medium of TMPDIR's own, mounted in a mount namespace of the test's own (skipped without the
// right to make one): one that allows no program to run, and one with no room for a folder. The
// box names the folder either way.
TEST_F(LoaderRun, ATmpdirMediumThatRefusesNamesTheFolder) {
  const std::string dist = Make(Plan(true));
  struct Row {
    const char* What;
    unsigned long Flags;
    std::string Options, Box;
  } rows[] = {
      {"mounted noexec", MS_NOEXEC, "size=4m,mode=0700", CannotExecuteBox(TmpDir)},
      {"no inode left for a folder", 0, "size=4m,nr_inodes=1,mode=0700", CannotCreateBox(TmpDir, "Disk full")},
  };
  for (const Row& r : rows) {
    ::unlink(Root.File("record").c_str());
    const auto run = RunOnOwnTmpfs(dist, r.Flags, r.Options);
    if (!run) GTEST_SKIP() << "no right to mount a tmpfs in a mount namespace of its own";
    EXPECT_EQ(run->ExitCode, 1) << r.What;
    EXPECT_EQ(run->Left, 0u) << "left on the medium, " << r.What;
    EXPECT_EQ(WithFolderMarked(run->Err, TmpDir), r.Box) << r.What;
    EXPECT_TRUE(Recorded().empty()) << r.What;
  }
}

}  // namespace e2e
