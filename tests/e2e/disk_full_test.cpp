// A temporary file that does not fit: a file-size limit or a full medium, wherever it falls
// against the host's write boundaries, ends in "Disk full", the folder named, with nothing run or
// left.
#include "tests/e2e/loader_run.h"

#include <sys/types.h>
#include <unistd.h>

#include <string>

#include "host/posix/posix_host.h"
#include "loader/exit_code.h"

namespace e2e {

namespace {

const size_t Page = static_cast<size_t>(::sysconf(_SC_PAGESIZE));
// The boundaries of the POSIX host's writes.
const size_t Unit = HostWriteUnit();

// Whole units that hold the recording setup program with room to spare: the sizes below are
// this many units and a little more or less.
size_t ProgramUnits() { return (RecordSetupBytes().size() + Unit - 1) / Unit + 1; }

}  // namespace

// The temporary file is written in whole units and its last bytes at the close: a file-size
// limit met by any of those writes is the error box of "Disk full", nothing is run and nothing is
// left, wherever the limit falls against the units.
TEST_F(LoaderRun, AFileSizeLimitAroundWriteBoundariesEndsInDiskFull) {
  const size_t units = ProgramUnits(), size = units * Unit + 1000;
  writer::TDistPlan plan = Plan(true);
  plan.SetupProgram = SetupProgramOfSize(size);
  const std::string dist = Make(plan);
  struct Row {
    size_t Limit;
    bool Runs;
  } rows[] = {
      {size, true},               // the program's size: it fits exactly
      {size - 1, false},          // only the last write, at the close, meets the limit
      {units * Unit + 1, false},  // the same, one byte of it placed
      {units * Unit, false},      // every whole unit is written, none of the rest
      {units * Unit - 1, false},  // the last whole-unit write meets it
      {Page, false},              // the first write meets it
  };
  for (const Row& r : rows) {
    ::unlink(Root.File("record").c_str());
    TRunOptions options = Options("", {});
    options.FileSizeLimit = r.Limit;
    TRunResult result = RunProgram(Argv(dist, {}), options);
    EXPECT_EQ(result.ExitCode, r.Runs ? 0 : ExitErrorBox) << r.Limit;
    EXPECT_EQ(WithFolderMarked(result.Err, TmpDir), r.Runs ? "" : CannotWriteBox(TmpDir, "Disk full")) << r.Limit;
    EXPECT_EQ(Recorded().empty(), !r.Runs) << r.Limit;
    EXPECT_TRUE(Entries(TmpDir).empty()) << r.Limit;
  }
}

// The same on a full medium: TMPDIR on a tmpfs of a few pages, mounted in a mount namespace of
// the test's own (which needs the right to make one: the test is skipped without it).
TEST_F(LoaderRun, ASmallTmpfsThatFillsUpEndsInDiskFull) {
  const size_t units = ProgramUnits(), room = units * Unit;
  struct Row {
    size_t Size;
    bool Runs;
  } rows[] = {
      {room - 1000, true},
      {room, true},                // every page of the medium used
      {room + 1, false},           // the last byte, written at the close, finds no room
      {room + Unit + 1000, false},  // a whole-unit write finds none
  };
  for (const Row& r : rows) {
    writer::TDistPlan plan = Plan(true);
    plan.SetupProgram = SetupProgramOfSize(r.Size);
    const std::string dist = Make(plan);
    ::unlink(Root.File("record").c_str());
    const auto run = RunOnOwnTmpfs(dist, 0, "size=" + std::to_string(room / 1024) + "k,mode=0700");
    if (!run) GTEST_SKIP() << "no right to mount a tmpfs in a mount namespace of its own";
    EXPECT_EQ(run->ExitCode, r.Runs ? 0 : ExitErrorBox) << r.Size;
    EXPECT_EQ(run->Left, 0u) << "left on the medium, size " << r.Size;
    EXPECT_EQ(WithFolderMarked(run->Err, TmpDir), r.Runs ? "" : CannotWriteBox(TmpDir, "Disk full"))
        << r.Size;
    EXPECT_EQ(Recorded().empty(), !r.Runs) << r.Size;
  }
}

}  // namespace e2e
