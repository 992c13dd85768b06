// The real loader on distpack's output, damaged in the regions it reads before it extracts
// anything: one error box with the corrupted-files text, exit code 1, no temporary file.
#include <gtest/gtest.h>

#include <filesystem>

#include "payload/format.h"
#include "tests/support/temp_dir.h"
#include "tests/tools/tool_fixture.h"
#include "writer/dist_writer.h"
#include "writer/zlib_stream.h"

namespace {

namespace fs = std::filesystem;
using namespace tool_test;

const char kCorruptedBox[] = "Error: The setup files are corrupted. Please obtain a new copy of the program.\n";

TEST(LoaderOnDistpackOutput, DamageInTheRegionsItReadsShowsTheErrorBoxAndLeavesNoTemporaryFile) {
  TTempDir dir;
  const std::string dist = dir.File("dist.bin");
  const TRunResult built = RunDistpack({"build", "-o", dist, "--app-name", "Examples", "--setup", DemoSetupPath(),
                                        "--files", ExamplesDir()});
  ASSERT_EQ(built.ExitCode, 0) << built.Err;
  const TBytes sound = writer::ReadFileBytes(dist);
  const TOffsetTable t = TableOf(sound);
  const size_t table = sound.size() - OffsetTableSize;
  const size_t header = t.Offset0 + 8;

  struct TCase {
    const char* Name;
    std::function<void(TBytes&)> Damage;
  };
  const std::vector<TCase> cases = {
      {"table ID", [&](TBytes& b) { b[table + 3] ^= 0x20; }},
      {"TotalSize", [&](TBytes& b) { b[table + 12] ^= 0xFF; }},
      {"Offset0", [&](TBytes& b) { b[table + 32] ^= 0x01; }},
      {"SetupDataID", [&](TBytes& b) { b[t.Offset0 + 7] ^= 0xFF; }},
      {"header block HeaderAdler", [&](TBytes& b) { b[header] ^= 0xFF; }},
      {"header block UncompressedSize", [&](TBytes& b) { b[header + 8] ^= 0x01; }},
      {"header block content", [&](TBytes& b) { b[header + 20] ^= 0xFF; }},
      {"cut before the table", [&](TBytes& b) { b.resize(table); }},
      {"cut at the setup data", [&](TBytes& b) { b.resize(t.Offset0); }},
      {"a byte appended", [&](TBytes& b) { b.push_back(0); }},
  };
  for (const TCase& c : cases) {
    TBytes bytes = sound;
    c.Damage(bytes);
    writer::WriteFileBytes(dist, bytes, true);
    const std::string tmp = dir.File("tmp");
    fs::create_directories(tmp);
    TRunOptions o;
    o.Env["TMPDIR"] = tmp;
    o.Stdin = "y\n";
    const TRunResult r = RunProgram({dist}, o);
    EXPECT_EQ(r.ExitCode, 1) << c.Name;
    EXPECT_EQ(r.Err, kCorruptedBox) << c.Name;
    EXPECT_EQ(r.Out, "") << c.Name;
    EXPECT_TRUE(fs::is_empty(tmp)) << c.Name;
  }
}

// Where the offset table's positions and sizes disagree with the file, the loader and distpack
// inspect give one answer: the file is unsound, and the loader starts nothing.
TEST(LoaderOnDistpackOutput, TheLoaderAndInspectAgreeOnEveryDamagedSizeOrPosition) {
  TTempDir dir;
  const std::string dist = dir.File("dist.bin");
  const TRunResult built = RunDistpack({"build", "-o", dist, "--app-name", "Examples", "--setup", DemoSetupPath(),
                                        "--files", ExamplesDir()});
  ASSERT_EQ(built.ExitCode, 0) << built.Err;
  const TBytes sound = writer::ReadFileBytes(dist);
  const TOffsetTable t = TableOf(sound);
  const size_t table = sound.size() - OffsetTableSize;
  const auto size = static_cast<uint32_t>(sound.size());
  namespace f = offset_table_field;
  struct TCase {
    const char* Name;
    size_t Field;
    uint32_t Value;
  } cases[] = {
      {"UncompressedSizeEXE 0xFFFFFFFF", f::UncompressedSizeEXE, 0xFFFFFFFFu},
      {"UncompressedSizeEXE one more", f::UncompressedSizeEXE, t.UncompressedSizeEXE + 1},
      {"UncompressedSizeEXE one less", f::UncompressedSizeEXE, t.UncompressedSizeEXE - 1},
      {"CompressedSizeEXE beyond the end", f::CompressedSizeEXE, size - t.OffsetEXE + 1},
      {"CompressedSizeEXE one short", f::CompressedSizeEXE, t.CompressedSizeEXE - 1},
      {"OffsetEXE beyond the end", f::OffsetEXE, size + 100},
      {"Offset0 beyond the end", f::Offset0, size - 4},
  };
  for (const TCase& c : cases) {
    TBytes bytes = sound;
    PutLE32(bytes.data() + table + c.Field, c.Value);
    writer::WriteFileBytes(dist, bytes, true);
    EXPECT_EQ(RunDistpack({"inspect", dist}).ExitCode, 1) << c.Name;
    const std::string tmp = dir.File("tmp");
    fs::create_directories(tmp);
    TRunOptions o;
    o.Env["TMPDIR"] = tmp;
    o.Stdin = "y\n";
    const TRunResult r = RunProgram({dist, "/SP-"}, o);
    EXPECT_EQ(r.ExitCode, 1) << c.Name;
    EXPECT_EQ(r.Err, kCorruptedBox) << c.Name;
    EXPECT_EQ(r.Out, "") << c.Name;
    EXPECT_TRUE(fs::is_empty(tmp)) << c.Name;
  }
}

}  // namespace
