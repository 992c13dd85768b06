// The whole product: distpack packs examples/ with demo-setup, the real loader validates,
// prompts, extracts and starts demo-setup, which installs the files.
#include <gtest/gtest.h>

#include <time.h>

#include <filesystem>

#include "payload/format.h"
#include "tests/support/temp_dir.h"
#include "tests/tools/tool_fixture.h"
#include "writer/dist_writer.h"
#include "writer/zlib_stream.h"

namespace {

namespace fs = std::filesystem;
using namespace tool_test;

class EndToEnd : public ::testing::Test {
 protected:
  TTempDir dir;
  std::string dist = dir.File("examples-setup");
  std::string tmp = dir.File("tmp");
  std::string cwd = dir.File("cwd");

  void SetUp() override {
    fs::create_directories(tmp);
    fs::create_directories(cwd);
    const TRunResult r = RunDistpack({"build", "-o", dist, "--app-name", "Examples", "--setup", DemoSetupPath(),
                                      "--files", ExamplesDir()});
    ASSERT_EQ(r.ExitCode, 0) << r.Err;
  }

  TRunResult RunLoader(const std::vector<std::string>& tail, const std::string& answer = "") {
    std::vector<std::string> argv = {dist};
    argv.insert(argv.end(), tail.begin(), tail.end());
    TRunOptions o;
    o.Env["TMPDIR"] = tmp;
    o.Stdin = answer;
    o.Cwd = cwd;
    return RunProgram(argv, o);
  }

  void Damage(size_t at) {
    TBytes bytes = writer::ReadFileBytes(dist);
    bytes[at] ^= 0xFF;
    writer::WriteFileBytes(dist, bytes, true);
  }
};

TEST_F(EndToEnd, WithoutThePromptTheFilesAreInstalledIntoDir) {
  const std::string target = dir.File("installed here");  // a blank in the path: quoted on the way
  const TRunResult r = RunLoader({"/SP-", "/DIR=" + target});
  ASSERT_EQ(r.ExitCode, 0) << r.Err;
  EXPECT_EQ(Snapshot(target), Snapshot(ExamplesDir()));
  EXPECT_NE(r.Out.find("  file   hello.sh"), std::string::npos) << r.Out;
  EXPECT_TRUE(fs::is_empty(tmp));
}

TEST_F(EndToEnd, AnsweringYesInstallsIntoAFolderNamedAfterTheApplication) {
  const TRunResult r = RunLoader({}, "y\n");
  ASSERT_EQ(r.ExitCode, 0) << r.Err;
  EXPECT_EQ(r.Err, "Setup: This will install Examples. Do you wish to continue? [y/N] \n");
  EXPECT_EQ(Snapshot(cwd + "/Examples"), Snapshot(ExamplesDir()));
  EXPECT_TRUE(fs::is_empty(tmp));
}

TEST_F(EndToEnd, AnsweringNoInstallsNothing) {
  const TRunResult r = RunLoader({}, "n\n");
  EXPECT_EQ(r.ExitCode, 0);
  EXPECT_TRUE(fs::is_empty(cwd));
  EXPECT_TRUE(fs::is_empty(tmp));
}

TEST_F(EndToEnd, ADamagedSetupProgramShowsTheErrorBoxAndLeavesNoTemporaryFile) {
  const TOffsetTable t = TableOf(writer::ReadFileBytes(dist));
  Damage(t.OffsetEXE + t.CompressedSizeEXE / 2);
  const TRunResult r = RunLoader({"/SP-"});
  EXPECT_EQ(r.ExitCode, 1);
  EXPECT_EQ(r.Err, "Error: The setup files are corrupted. Please obtain a new copy of the program.\n");
  EXPECT_TRUE(fs::is_empty(cwd));
  EXPECT_TRUE(fs::is_empty(tmp));
}

TEST_F(EndToEnd, DamageInTheFileDataAreaIsRefusedByDemoSetupAndItsExitCodeIsPassedOn) {
  const TOffsetTable t = TableOf(writer::ReadFileBytes(dist));
  Damage(t.OffsetEXE - 1);
  const TRunResult r = RunLoader({"/SP-"});
  EXPECT_EQ(r.ExitCode, 3);
  EXPECT_NE(r.Err.find("demo-setup: the distribution file is damaged"), std::string::npos) << r.Err;
  EXPECT_TRUE(fs::is_empty(cwd));
  EXPECT_TRUE(fs::is_empty(tmp));
}

}  // namespace

namespace {

// The folder's distribution file is renamed over by another of the same layout (the same
// offsets, other bytes in the file-data area) while the prompt waits, as another user of a
// shared folder could: demo-setup installs the file the loader checked, which it inherited, and
// never what the path names by then.
TEST_F(EndToEnd, AFileRenamedOverTheDistributionFileWhileThePromptWaitsIsNotInstalled) {
  const std::string otherTree = dir.File("other-tree");
  fs::copy(ExamplesDir(), otherTree, fs::copy_options::recursive);
  TBytes readme = writer::ReadFileBytes(otherTree + "/README.txt");
  readme[0] ^= 0x20;  // same size, other bytes
  writer::WriteFileBytes(otherTree + "/README.txt", readme, false);
  const std::string other = dir.File("other-setup");
  const TRunResult built = RunDistpack({"build", "-o", other, "--app-name", "Examples", "--setup", DemoSetupPath(),
                                        "--files", otherTree});
  ASSERT_EQ(built.ExitCode, 0) << built.Err;
  const TOffsetTable a = TableOf(writer::ReadFileBytes(dist)), b = TableOf(writer::ReadFileBytes(other));
  ASSERT_EQ(a.Offset0, b.Offset0);
  ASSERT_EQ(a.Offset1, b.Offset1);
  ASSERT_EQ(a.TotalSize, b.TotalSize);

  TRunOptions o;
  o.Env["TMPDIR"] = tmp;
  o.Cwd = cwd;
  o.StdinOpen = true;
  TRunningProgram loader({dist}, o);
  for (int i = 0; i < 500 && loader.ErrSoFar().find("Do you wish to continue?") == std::string::npos; ++i) {
    timespec wait{0, 10000000};
    ::nanosleep(&wait, nullptr);
  }
  ASSERT_NE(loader.ErrSoFar().find("Do you wish to continue?"), std::string::npos);
  fs::rename(other, dist);
  loader.Answer("y\n");
  const TRunResult r = loader.Finish();
  ASSERT_EQ(r.ExitCode, 0) << r.Err;
  EXPECT_EQ(Snapshot(cwd + "/Examples"), Snapshot(ExamplesDir()));
  EXPECT_NE(Snapshot(cwd + "/Examples"), Snapshot(otherTree));
  EXPECT_TRUE(fs::is_empty(tmp));
}

}  // namespace
