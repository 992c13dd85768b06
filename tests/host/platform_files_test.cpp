// The cases every platform's host passes alike: file channels on real files, the temporary
// file and the program's own path, through the host this build is for.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>

#include "host/file_services.h"
#include "host/platform_host.h"
#include "runtime/short_string.h"
#include "tests/support/failure_of.h"
#include "tests/support/temp_dir.h"
#include "writer/dist_writer.h"

namespace {

// The temporary programs go into the test's own folder.
class PlatformFiles : public ::testing::Test {
 protected:
  THostScope scope{PlatformHost(0, nullptr)};
  TTempDir dir;
  TTempProgramsIn programs{dir.Path()};
};

TEST_F(PlatformFiles, ReadSeekSizeAndPosition) {
  writer::WriteFileBytes(dir.File("a"), {1, 2, 3, 4, 5});
  TFileChannel f;
  OpenForRead(f, dir.File("a"));
  EXPECT_EQ(FileSizeOf(f), 5u);
  SeekTo(f, 3);
  uint8_t two[2];
  ReadExact(f, two, 2);
  EXPECT_EQ(two[0], 4);
  EXPECT_EQ(two[1], 5);
  EXPECT_EQ(FileSizeOf(f), 5u);  // asks without moving
  EXPECT_EQ(FilePosOf(f), 5u);
  SeekTo(f, 100);  // beyond the end is accepted; the read there is short
  EXPECT_EQ(FilePosOf(f), 100u);
  EXPECT_EQ(FailureOf([&] { ReadExact(f, two, 1); }), "Read beyond end of file");
  EXPECT_TRUE(f.IsOpen());
  SeekTo(f, 4);
  EXPECT_EQ(FailureOf([&] { ReadExact(f, two, 2); }), "Read beyond end of file");
  CloseChannel(f);
}

TEST_F(PlatformFiles, FailuresCarryTheTextOfTheirCode) {
#ifdef _WIN32
  const char* missingFolder = "Invalid filename";  // the platform's own code 3, as it stands
#else
  const char* missingFolder = "File not found";
#endif
  struct Row {
    const char* what;
    std::function<void()> run;
    std::string text;
  } rows[] = {
      {"missing file", [&] { TFileChannel f; OpenForRead(f, dir.File("missing")); }, "File not found"},
      {"missing folder", [&] { TFileChannel f; OpenForRead(f, dir.File("missing") + "/x"); }, missingFolder},
      {"closed channel", [&] { TFileChannel f; uint8_t b; ReadExact(f, &b, 1); }, "I/O error 103"},
  };
  for (const Row& r : rows) EXPECT_EQ(FailureOf(r.run), r.text) << r.what;
}

// The temporary program's writer starts on an empty file: the one just made, and the same file
// again once it holds bytes.
TEST_F(PlatformFiles, TheTemporaryProgramsWriterMakesOrEmptiesTheFile) {
  TTempProgram program;
  TTempFailure failure;
  ASSERT_TRUE(Host().CreateTempProgram("INS", program, failure));
  for (const char* round : {"new", "written before"}) {
    TFileChannel f;
    ASSERT_FALSE(Host().OpenTempWriter(program, f)) << round;
    EXPECT_EQ(f.File, TFaultFile::TempFile);
    EXPECT_EQ(FileSizeOf(f), 0u) << round;
    uint8_t b[2] = {7, 8};
    WriteExact(f, b, 2);
    EXPECT_EQ(FilePosOf(f), 2u);
    CloseChannel(f);
    EXPECT_EQ(writer::ReadFileBytes(std::string(program.Path.view())), (writer::TBytes{7, 8})) << round;
  }
  EXPECT_TRUE(Host().RemoveTempProgram(program));
}

TEST_F(PlatformFiles, TheTemporaryProgramHasAFolderOfItsOwnThatGoesWithIt) {
  TTempProgram program;
  TTempFailure failure;
  ASSERT_TRUE(Host().CreateTempProgram("INS", program, failure));
  std::filesystem::path path(std::string(program.Path.view()));
  EXPECT_TRUE(path.is_absolute()) << path;
  EXPECT_EQ(path.filename().string().rfind("INS", 0), 0u) << path;
  EXPECT_EQ(std::filesystem::file_size(path), 0u);
  std::filesystem::path folder = path.parent_path();
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder), std::filesystem::directory_iterator()), 1);
  TTempProgram second;
  EXPECT_FALSE(Host().CreateTempProgram("INS", second, failure)) << "one at a time";
  EXPECT_EQ(failure.Kind, TTempFailureKind::NotMade);

  // Removed, and then not removed again: it reports without raising.
  TTempProgram same = program;
  EXPECT_TRUE(Host().RemoveTempProgram(program));
  EXPECT_FALSE(program.Exists());
  EXPECT_FALSE(std::filesystem::exists(path));
  EXPECT_FALSE(std::filesystem::exists(folder));
  EXPECT_FALSE(Host().RemoveTempProgram(same));
  ASSERT_TRUE(Host().CreateTempProgram("INS", second, failure)) << "again once the first is gone";
  EXPECT_TRUE(Host().RemoveTempProgram(second));
}

TEST_F(PlatformFiles, OwnModulePathNamesThisProgramsFile) {
  TShortString path;
  ASSERT_EQ(Host().OwnModulePath(path), TOwnPath::Found);
  EXPECT_TRUE(std::filesystem::path(std::string(path.view())).is_absolute()) << path.view();
  TFileChannel f;
  OpenForRead(f, path);
  EXPECT_GT(FileSizeOf(f), 0u);
  CloseChannel(f);
}

}  // namespace
