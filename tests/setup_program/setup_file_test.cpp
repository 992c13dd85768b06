// The setup programs' library over files made to measure: the command line, an unsigned and a
// signed file read alike, blocks streamed, the file-data area's bounds, and damage refused.
#include <gtest/gtest.h>

#include <algorithm>

#include "setup_program/setup_file.h"
#include "tests/setup_program/setup_program_fixture.h"
#include "tests/support/temp_dir.h"

namespace {

using namespace setup_program;
using namespace setup_program_test;

TEST(SetupCommandLine, TheLoadersItemsAreParsedAndAnythingElseIsRefused) {
  struct Row {
    std::vector<std::string> Args;
    bool Sound;
    uint32_t Offset0, Offset1;
    size_t Params;
    const char* Says;
  } rows[] = {
      {{"/SL", "C:\\dist\\setup.exe", "309667", "40372"}, true, 309667, 40372, 0, ""},
      {{"/SL", "/d/setup", "-1", "4294967295", "/SP-", "", "a b"}, true, 0xFFFFFFFF, 0xFFFFFFFF, 3, ""},
      {{"/SL", "/d/setup", "-2147483648", "0"}, true, 0x80000000, 0, 0, ""},
      {{"/SL", "/d/setup", "1"}, false, 0, 0, 0, "3 items, fewer than four"},
      {{"/sl", "/d/setup", "1", "2"}, false, 0, 0, 0, "does not begin with /SL"},
      {{"/SL", "", "1", "2"}, false, 0, 0, 0, "path is empty"},
      {{"/SL", "/d/setup", "1x", "2"}, false, 0, 0, 0, "Offset0 is not a decimal number"},
      {{"/SL", "/d/setup", "1", "+2"}, false, 0, 0, 0, "Offset1 is not a decimal number"},
      {{"/SL", "/d/setup", "", "2"}, false, 0, 0, 0, "Offset0 is not a decimal number"},
      {{"/SL", "/d/setup", "-", "2"}, false, 0, 0, 0, "Offset0 is not a decimal number"},
      {{"/SL", "/d/setup", "4294967296", "2"}, false, 0, 0, 0, "Offset0 lies outside 32 bits"},
      {{"/SL", "/d/setup", "1", "-2147483649"}, false, 0, 0, 0, "Offset1 lies outside 32 bits"},
  };
  for (const Row& r : rows) {
    const std::string shown = ::testing::PrintToString(r.Args);
    if (r.Sound) {
      const TSetupCommandLine c = ParseSetupCommandLine(r.Args);
      EXPECT_EQ(c.DistPath, r.Args[1]) << shown;
      EXPECT_EQ(c.Offset0, r.Offset0) << shown;
      EXPECT_EQ(c.Offset1, r.Offset1) << shown;
      EXPECT_EQ(c.Params, std::vector<std::string>(r.Args.begin() + 4, r.Args.end())) << shown;
      continue;
    }
    try {
      ParseSetupCommandLine(r.Args);
      ADD_FAILURE() << "accepted " << shown;
    } catch (const ESetupProgramError& e) {
      EXPECT_EQ(e.Code(), TError::CommandLine) << shown;
      EXPECT_NE(std::string(e.what()).find(r.Says), std::string::npos) << shown << ": " << e.what();
    }
  }
  // From main's argc and argv: argv[0] is the program's own name.
  const char* argv[] = {"/tmp/INS1.tmp", "/SL", "/d/setup", "8", "9", "/DIR=x"};
  const TSetupCommandLine c = ParseSetupCommandLine(6, argv);
  EXPECT_EQ(c.Offset1, 9u);
  EXPECT_EQ(c.Params, std::vector<std::string>{"/DIR=x"});
}

// Every block's content, pieces checked against the inflater's bound.
std::vector<TBytes> AllBlocks(TSetupFile& f) {
  std::vector<TBytes> blocks;
  TBlockInfo b;
  while (f.NextBlock(b)) {
    TBytes content;
    f.ReadBlock([&](const uint8_t* data, size_t size) {
      EXPECT_LE(size, 32000u);
      content.insert(content.end(), data, data + size);
    });
    EXPECT_EQ(content.size(), b.Size);
    blocks.push_back(content);
  }
  return blocks;
}

// A signed file reads exactly as an unsigned one: the header, every block, the file-data area.
TEST(SetupFile, AnUnsignedAndASignedFileReadAlike) {
  TTempDir dir;
  const TSample s = Sample();
  const TBytes plain = writer::BuildDistribution(s.Plan);
  for (const TBytes& file : {plain, Signed(plain)}) {
    const std::string path = dir.File(file.size() == plain.size() ? "plain" : "signed");
    writer::WriteFileBytes(path, file);
    std::unique_ptr<TSetupFile> f = TSetupFile::Open(CommandLineFor(path, file));
    EXPECT_EQ(f->Origin(), TFileOrigin::ByPath);
    EXPECT_EQ(f->Header().AppName(), "Sample App") << path;
    EXPECT_EQ(f->Header().Strings[1], std::string("with\0NUL", 8));
    EXPECT_EQ(f->Header().Strings[5], "sixth");
    EXPECT_TRUE(f->Header().DisableStartupPrompt);
    EXPECT_EQ(f->Header().Fixed.size(), 38u);
    EXPECT_EQ(AllBlocks(*f), s.Contents) << path;
    // Read again from the first block.
    f->RewindBlocks();
    TBlockInfo b;
    ASSERT_TRUE(f->NextBlock(b));
    EXPECT_EQ(f->ReadBlockContent(), s.Contents[0]);

    ASSERT_EQ(f->FileDataSize(), s.FileData.size()) << path;
    TBytes data(s.FileData.size());
    f->ReadFileData(0, data.data(), data.size());
    EXPECT_EQ(data, s.FileData);
    TBytes tail(5);
    f->ReadFileData(s.FileData.size() - 5, tail.data(), 5);
    EXPECT_TRUE(std::equal(tail.begin(), tail.end(), s.FileData.end() - 5));
  }
}

TEST(SetupFile, NothingIsReadPastTheFileDataAreaOrALimitGiven) {
  TTempDir dir;
  const TSample s = Sample();
  const TBytes file = writer::BuildDistribution(s.Plan);
  writer::WriteFileBytes(dir.File("d"), file);
  std::unique_ptr<TSetupFile> f = TSetupFile::Open(CommandLineFor(dir.File("d"), file));
  const uint64_t size = f->FileDataSize();
  TBytes buf(16, 0xA5);
  for (std::pair<uint64_t, size_t> at : {std::pair<uint64_t, size_t>{size - 15, 16}, {size + 1, 0}, {~0ull, 2}}) {
    try {
      f->ReadFileData(at.first, buf.data(), at.second);
      ADD_FAILURE() << "read " << at.second << " at " << at.first;
    } catch (const ESetupProgramError& e) {
      EXPECT_EQ(e.Code(), TError::Range);
    }
  }
  EXPECT_EQ(buf, TBytes(16, 0xA5));
  f->ReadFileData(size, buf.data(), 0);  // an empty read at the end is no read past it

  TBlockInfo b;
  ASSERT_TRUE(f->NextBlock(b));
  ASSERT_TRUE(f->NextBlock(b));
  ASSERT_TRUE(f->NextBlock(b));
  ASSERT_EQ(b.Size, 200000u);
  try {
    f->ReadBlockContent(65535);
    ADD_FAILURE() << "a 200,000-byte block taken whole";
  } catch (const ESetupProgramError& e) {
    EXPECT_EQ(e.Code(), TError::TooLarge);
  }
  // A sink that throws stops the reading; its exception travels on.
  ASSERT_TRUE(f->NextBlock(b));
  EXPECT_THROW(f->ReadBlock([](const uint8_t*, size_t) { throw std::runtime_error("enough"); }), std::runtime_error);
}

// Each damage ends in its code, never in content taken for sound.
TEST(SetupFile, DamageIsRefusedWithItsCode) {
  TTempDir dir;
  const TSample s = Sample();
  const TBytes sound = writer::BuildDistribution(s.Plan);
  TOffsetTable t = DecodeOffsetTable(sound.data() + sound.size() - OffsetTableSize);
  const uint32_t header = t.Offset0 + SetupDataIDSize;
  const uint32_t firstBlock = header + static_cast<uint32_t>(s.Plan.Blocks[0].size());
  const uint32_t bigBlock = firstBlock + static_cast<uint32_t>(s.Plan.Blocks[1].size() + s.Plan.Blocks[2].size());
  struct Row {
    const char* What;
    size_t At;  // the byte flipped
    TError Code;
    bool AtOpen;
  } rows[] = {
      {"the offset table's identifier", sound.size() - OffsetTableSize, TError::NotDistribution, true},
      {"SetupDataID", t.Offset0, TError::NotDistribution, true},
      {"the setup header's checksum", header, TError::Corrupt, true},
      {"the setup header's content", header + 20, TError::Corrupt, true},
      {"a stored block's content", firstBlock + 16, TError::Corrupt, false},
      {"a block header's size", firstBlock + 8, TError::Corrupt, false},
      {"the large block's stream", bigBlock + 16 + 100, TError::Corrupt, false},
      {"the large block's DataAdler", bigBlock + 12, TError::Corrupt, false},
  };
  for (const Row& r : rows) {
    TBytes file = sound;
    file[r.At] ^= 0x01;
    writer::WriteFileBytes(dir.File("d"), file);
    try {
      std::unique_ptr<TSetupFile> f = TSetupFile::Open(CommandLineFor(dir.File("d"), sound));
      ASSERT_FALSE(r.AtOpen) << r.What << " opened";
      AllBlocks(*f);
      ADD_FAILURE() << r.What << " read whole";
    } catch (const ESetupProgramError& e) {
      EXPECT_EQ(e.Code(), r.Code) << r.What << ": " << e.what();
    }
  }
  // Cut short, grown by a byte, or behind a certificate table with a byte appended: no offset
  // table closes it.
  const TBytes signedFile = Signed(sound);
  for (TBytes file : {TBytes(sound.begin(), sound.end() - 1), sound, signedFile}) {
    if (file.size() != sound.size() - 1) file.push_back(0);
    writer::WriteFileBytes(dir.File("d"), file);
    try {
      TSetupFile::Open(CommandLineFor(dir.File("d"), sound));
      ADD_FAILURE() << file.size() << " bytes opened";
    } catch (const ESetupProgramError& e) {
      EXPECT_EQ(e.Code(), TError::NotDistribution) << e.what();
    }
  }
  // Offsets other than the file's; a path that names nothing.
  writer::WriteFileBytes(dir.File("d"), sound);
  TSetupCommandLine other = CommandLineFor(dir.File("d"), sound);
  other.Offset1 += 1;
  for (const TSetupCommandLine& c : {other, CommandLineFor(dir.File("none"), sound)}) {
    try {
      TSetupFile::Open(c);
      ADD_FAILURE() << c.DistPath << " opened";
    } catch (const ESetupProgramError& e) {
      EXPECT_EQ(e.Code(), c.DistPath == other.DistPath ? TError::NotDistribution : TError::Open) << e.what();
    }
  }
}

}  // namespace
