// The file the loader hands over: taken when it is the file the command line describes, read
// whatever the path names by then, kept from what this program starts, and left open; anything
// else in the variable sends the library to the path.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>

#include "setup_program/setup_file.h"
#include "tests/setup_program/setup_program_fixture.h"
#include "tests/support/temp_dir.h"

namespace {

using namespace setup_program;
using namespace setup_program_test;

class HandOver : public ::testing::Test {
 protected:
  TTempDir dir;
  std::string path = dir.File("setup");
  TBytes checked, other;
  void SetUp() override {
    TSample s = Sample();
    checked = writer::BuildDistribution(s.Plan);
    s.Plan.Blocks.pop_back();
    s.Plan.Blocks.push_back(Block(Pattern(40000, 77)));
    other = writer::BuildDistribution(s.Plan);  // the same layout up to the last block
    writer::WriteFileBytes(path, checked);
  }
  void TearDown() override { ::unsetenv(SETUP_PROGRAM_HANDLE_VARIABLE); }
  TBytes LastBlock(TSetupFile& f) {
    TBlockInfo b;
    TBytes last;
    while (f.NextBlock(b)) last = f.ReadBlockContent(1 << 20);
    return last;
  }
};

TEST_F(HandOver, TheHandedOverFileIsReadWhateverThePathNamesAndKeptFromChildren) {
  const int fd = ::open(path.c_str(), O_RDONLY);  // inheritable, as the loader's start leaves it
  ASSERT_GE(fd, 0);
  ::setenv(SETUP_PROGRAM_HANDLE_VARIABLE, std::to_string(fd).c_str(), 1);
  writer::WriteFileBytes(dir.File("other"), other);
  ASSERT_EQ(std::rename(dir.File("other").c_str(), path.c_str()), 0);
  {
    std::unique_ptr<TSetupFile> f = TSetupFile::Open(CommandLineFor(path, checked));
    EXPECT_EQ(f->Origin(), TFileOrigin::HandedOver);
    EXPECT_EQ(f->HandOverRefused(), "");
    EXPECT_EQ(LastBlock(*f), Pattern(40000, 4)) << "the renamed file was read";
    EXPECT_EQ(::fcntl(fd, F_GETFD) & FD_CLOEXEC, FD_CLOEXEC);
  }
  EXPECT_GE(::fcntl(fd, F_GETFD), 0) << "the program's descriptor was closed";
  ::close(fd);
  // Without the variable, the path: the other file.
  ::unsetenv(SETUP_PROGRAM_HANDLE_VARIABLE);
  std::unique_ptr<TSetupFile> byPath = TSetupFile::Open(CommandLineFor(path, checked));
  EXPECT_EQ(byPath->Origin(), TFileOrigin::ByPath);
  EXPECT_EQ(LastBlock(*byPath), Pattern(40000, 77));
}

TEST_F(HandOver, AnythingButTheDescribedFileSendsItToThePath) {
  const int mismatched = ::open(path.c_str(), O_RDONLY);
  writer::WriteFileBytes(dir.File("wrong"), TBytes(checked.begin(), checked.end() - 1));
  const int cut = ::open(dir.File("wrong").c_str(), O_RDONLY);
  const int folder = ::open(dir.Path().c_str(), O_RDONLY | O_DIRECTORY);
  ASSERT_TRUE(mismatched >= 0 && cut >= 0 && folder >= 0);
  TSetupCommandLine offsets = CommandLineFor(path, checked);
  struct Row {
    std::string Value;
    const char* Says;
    bool OtherOffsets;
  } rows[] = {
      {"x1", "is not a descriptor number", false},
      {"", "is empty", false},
      {"99999", "is not open", false},
      {std::to_string(folder), "is not a regular file", false},
      {std::to_string(cut), "does not end with its offset table", false},
      {std::to_string(mismatched), "are not those of the distribution file", true},
  };
  for (const Row& r : rows) {
    ::setenv(SETUP_PROGRAM_HANDLE_VARIABLE, r.Value.c_str(), 1);
    TSetupCommandLine c = offsets;
    if (r.OtherOffsets) {
      // The descriptor's file is sound, but not the one this command line describes; the path
      // names one that is.
      TSample s = Sample();
      s.Plan.FileData.push_back(0);
      writer::WriteFileBytes(dir.File("bigger"), writer::BuildDistribution(s.Plan));
      c = CommandLineFor(dir.File("bigger"), writer::BuildDistribution(s.Plan));
    }
    std::unique_ptr<TSetupFile> f = TSetupFile::Open(c);
    EXPECT_EQ(f->Origin(), TFileOrigin::ByPath) << r.Value;
    EXPECT_NE(f->HandOverRefused().find(r.Says), std::string::npos) << r.Value << ": " << f->HandOverRefused();
  }
  for (int fd : {mismatched, cut, folder}) EXPECT_EQ(::fcntl(fd, F_GETFD) & FD_CLOEXEC, 0) << "a file not taken was changed";
}

}  // namespace
