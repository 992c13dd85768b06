// The install target itself: a file takes its name only once it is whole, never one that is
// taken, and nothing is written through a link the target made.
#include <gtest/gtest.h>

#include <filesystem>

#include "tests/support/temp_dir.h"
#include "tests/tools/tool_fixture.h"
#include "tools/demo-setup/install_target.h"
#include "writer/dist_writer.h"

namespace {

namespace fs = std::filesystem;
using demo_setup::EInstallError;
using demo_setup::TInstallTarget;
using tool_test::Snapshot;
using tool_test::TSnapshot;

class InstallTarget : public ::testing::Test {
 protected:
  TTempDir dir;
  std::string root = dir.File("target");

  // The names in the target but the files being written under their temporary names.
  std::vector<std::string> Temporary() const {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(root))
      if (e.path().filename().string().rfind(".demo-setup-", 0) == 0) names.push_back(e.path().filename().string());
    return names;
  }
};

TEST_F(InstallTarget, AFileTakesItsNameOnlyWhenFinished) {
  std::unique_ptr<TInstallTarget> target = TInstallTarget::Open(root, true);
  std::unique_ptr<demo_setup::TTargetFile> file = target->CreateFile(0, "a.txt");
  file->Write(reinterpret_cast<const uint8_t*>("alpha"), 5);
  EXPECT_FALSE(fs::exists(root + "/a.txt")) << "named before it was checked";
  EXPECT_EQ(Temporary().size(), 1u);
  file->Finish(0640);
  target->Commit();
  EXPECT_EQ(Snapshot(root), (TSnapshot{{"a.txt", {false, false, "alpha", 0640}}}));
}

TEST_F(InstallTarget, ANameTakenWhileTheFileWasWrittenIsNotOverwritten) {
  std::unique_ptr<TInstallTarget> target = TInstallTarget::Open(root, true);
  std::unique_ptr<demo_setup::TTargetFile> file = target->CreateFile(0, "a.txt");
  file->Write(reinterpret_cast<const uint8_t*>("alpha"), 5);
  writer::WriteFileBytes(root + "/a.txt", {'t', 'h', 'e', 'i', 'r', 's'});
  try {
    file->Finish(0644);
    FAIL() << "placed over a file";
  } catch (const EInstallError& e) {
    EXPECT_NE(std::string(e.what()).find("a.txt already exists; it is not overwritten"), std::string::npos) << e.what();
  }
  EXPECT_EQ(writer::ReadFileBytes(root + "/a.txt"), (writer::TBytes{'t', 'h', 'e', 'i', 'r', 's'}));
  // The rollback takes what the run made, the temporary file, and leaves the other's file.
  const std::vector<std::string> left = target->Rollback();
  EXPECT_EQ(left, std::vector<std::string>{root});  // not empty: the created target stays
  EXPECT_TRUE(Temporary().empty());
}

TEST_F(InstallTarget, NothingIsWrittenThroughALinkItMade) {
  const std::string outside = dir.File("outside");
  fs::create_directories(outside);
  std::unique_ptr<TInstallTarget> target = TInstallTarget::Open(root, true);
  target->MakeLink(0, "l", "../outside");
  target->MakeLink(0, "f", "../outside/file");
  EXPECT_THROW(target->MakeFolder(0, "l", 0755), EInstallError);
  std::unique_ptr<demo_setup::TTargetFile> file;
  EXPECT_THROW(file = target->CreateFile(0, "f"), EInstallError);
  EXPECT_THROW(target->MakeLink(0, "l", "elsewhere"), EInstallError);
  EXPECT_EQ(fs::read_symlink(root + "/l"), "../outside");
  EXPECT_TRUE(fs::is_empty(outside));
  EXPECT_TRUE(target->Rollback().empty());
  EXPECT_FALSE(fs::exists(root));
  EXPECT_TRUE(fs::is_empty(outside));
}

}  // namespace
