// The formats' bytes checked against hand-written vectors, independent of the code that writes
// and reads them: a whole tiny distribution file as the fixture writer composes it, read back
// by the loader's own readers.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "host/fake/fake_host.h"
#include "host/file_services.h"
#include "inflate/inflate_stream.h"
#include "payload/data_block.h"
#include "payload/format.h"
#include "payload/offset_table.h"
#include "payload/setup_header.h"
#include "tests/inflate/inflate_fixtures.h"
#include "writer/dist_writer.h"

using namespace fixtures;

namespace {

// "hi" as a zlib stream with one stored deflate block: header 78 01, the block (final, stored,
// length 2 and its complement), the two bytes, and the Adler-32 0x013b00d2 big-endian
// (1 + 'h' + 'i' = 0xd2, 105 + 210 = 0x13b).
const TBytes HiStream = {0x78, 0x01, 0x01, 0x02, 0x00, 0xfd, 0xff, 'h', 'i', 0x01, 0x3b, 0x00, 0xd2};

// The setup header naming "Ab", five empty strings, then 38 fixed bytes with the prompt bit
// (byte 36) set: 64 bytes.
TBytes HeaderContent() {
  TBytes c = {0x02, 0x00, 0x00, 0x00, 'A', 'b'};
  c.resize(c.size() + 5 * 4, 0x00);
  TBytes fixed(38, 0x00);
  fixed[36] = 0x01;
  return Concat(c, fixed);
}

// The stub "MZ", the file data "fd", the stream, SetupDataID, the header as a stored block, and
// the table, written out byte for byte.
TBytes GoldenFile() {
  TBytes file = {'M', 'Z', 'f', 'd'};
  file = Concat(file, HiStream);
  file = Concat(file, {'q', '1', '1', '1', '-', '1', '6', 0x1a});
  // HeaderAdler 0x2fcc059e, CompressedSize: the stored marker, UncompressedSize 64, DataAdler
  // 0x269400a7.
  file = Concat(file, {0x9e, 0x05, 0xcc, 0x2f, 0xff, 0xff, 0xff, 0xff, 0x40, 0x00, 0x00, 0x00, 0xa7, 0x00, 0x94, 0x26});
  file = Concat(file, HeaderContent());
  return Concat(file, {
                          'm', 'K', 'z', 'W', 'b', 'G', '0', '2', 0x87, 'e', 'V', 'x',  // ID
                          0x91, 0x00, 0x00, 0x00,                                       // TotalSize 145
                          0x04, 0x00, 0x00, 0x00,                                       // OffsetEXE
                          0x0d, 0x00, 0x00, 0x00,                                       // CompressedSizeEXE 13
                          0x02, 0x00, 0x00, 0x00,                                       // UncompressedSizeEXE
                          0xd2, 0x00, 0x3b, 0x01,                                       // AdlerEXE
                          0x11, 0x00, 0x00, 0x00,                                       // Offset0 17
                          0x02, 0x00, 0x00, 0x00,                                       // Offset1
                      });
}

writer::THeaderPlan GoldenHeader() {
  writer::THeaderPlan header;
  const std::string name = "Ab";
  header.Strings[0] = name;
  header.DisableStartupPrompt = true;
  return header;
}

writer::TDistPlan GoldenPlan() {
  writer::TDistPlan plan;
  plan.Stub = {'M', 'Z'};
  plan.FileData = {'f', 'd'};
  plan.SetupProgram = {'h', 'i'};
  plan.SetupStream = HiStream;
  writer::TBlockPlan block;
  block.Content = writer::EncodeSetupHeader(GoldenHeader());
  block.Stored = true;
  plan.Blocks.push_back(writer::EncodeDataBlock(block));
  return plan;
}

TEST(Format, TheWriterComposesTheGoldenFile) {
  EXPECT_EQ(writer::EncodeSetupHeader(GoldenHeader()), HeaderContent());
  TOffsetTable table{};
  const TBytes file = writer::BuildDistribution(GoldenPlan(), &table);
  EXPECT_EQ(file, GoldenFile());
  // What the writer reports is what it wrote.
  uint8_t raw[OffsetTableSize];
  EncodeOffsetTable(table, raw);
  EXPECT_TRUE(std::equal(raw, raw + OffsetTableSize, file.end() - OffsetTableSize));
}

TEST(Format, TheLoadersReadersTakeTheGoldenFileApart) {
  const TBytes file = GoldenFile();
  const TOffsetTable t = DecodeOffsetTable(file.data() + file.size() - OffsetTableSize);
  EXPECT_EQ(std::memcmp(t.ID, OffsetTableID, sizeof t.ID), 0);
  EXPECT_EQ(t.TotalSize, 145u);
  EXPECT_EQ(t.OffsetEXE, 4u);
  EXPECT_EQ(t.CompressedSizeEXE, 13u);
  EXPECT_EQ(t.UncompressedSizeEXE, 2u);
  EXPECT_EQ(t.AdlerEXE, 0x013b00d2u);
  EXPECT_EQ(t.Offset0, 17u);
  EXPECT_EQ(t.Offset1, 2u);
  const TDataBlockHeader h = DecodeDataBlockHeader(file.data() + t.Offset0 + SetupDataIDSize);
  EXPECT_TRUE(h.Stored());
  EXPECT_EQ(h.BodySize(), 64u);
  EXPECT_EQ(h.HeaderAdler, ComputeHeaderAdler(file.data() + t.Offset0 + SetupDataIDSize));

  TFakeHost fake;
  THostScope scope(fake);
  fake.Files["dist"] = file;
  TFileChannel f;
  OpenForRead(f, "dist");
  TOffsetTable read{};
  ASSERT_TRUE(ReadOffsetTable(f, read));
  ASSERT_TRUE(CheckSetupDataID(f, read));
  TSetupHeader header;
  ReadSetupHeader(f, header);
  EXPECT_STREQ(header.AppName(), "Ab");
  EXPECT_TRUE(header.DisableStartupPrompt());
  EXPECT_EQ(FilePosOf(f), file.size() - OffsetTableSize);
  DisposeSetupHeader(header);

  SeekTo(f, read.OffsetEXE);
  uint8_t program[2] = {};
  uint32_t adler = 0;
  TDecompressSource source = TDecompressSource::FromFile(f, read.CompressedSizeEXE);
  TDecompressDest dest = TDecompressDest::IntoMemory(program, read.UncompressedSizeEXE);
  EXPECT_TRUE(DecompressData(source, dest, adler));
  EXPECT_EQ(adler, read.AdlerEXE);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(program), 2), "hi");
  CloseChannel(f);
}

// Each field of the golden header as ReadSetupHeader's walk finds it, and each way a walk stops.
TEST(Format, TheSetupHeaderWalk) {
  const TBytes content = HeaderContent();
  TSetupHeaderLayout l = WalkSetupHeader(content.data(), static_cast<uint32_t>(content.size()));
  EXPECT_EQ(l.Fault, TSetupHeaderFault::None);
  EXPECT_EQ(l.StringsFound, SetupHeaderStringCount);
  EXPECT_EQ(l.Strings[0].At, 4u);
  EXPECT_EQ(l.Strings[0].Size, 2u);
  EXPECT_EQ(l.Strings[5].At, 26u);
  EXPECT_EQ(l.Strings[5].Size, 0u);
  EXPECT_EQ(l.Fixed.At, 26u);
  EXPECT_EQ(l.Fixed.Size, 38u);

  struct TCase {
    const char* Name;
    TBytes Content;
    TSetupHeaderFault Fault;
    uint32_t LengthsFound, StringsFound;
  } cases[] = {
      {"cut inside the first length", {0x02, 0x00}, TSetupHeaderFault::LengthCut, 0, 0},
      {"cut inside the first text", {0x03, 0x00, 0x00, 0x00, 'A'}, TSetupHeaderFault::TextCut, 1, 0},
      // The high half of a length does not count: 0x00010001 is a length of 1.
      {"high bits of a length", {0x01, 0x00, 0x01, 0x00, 'A', 0x00, 0x00}, TSetupHeaderFault::LengthCut, 1, 1},
      {"one fixed byte too many", Concat(content, {0x00}), TSetupHeaderFault::FixedTooLong, 6, 6},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    l = WalkSetupHeader(c.Content.data(), static_cast<uint32_t>(c.Content.size()));
    EXPECT_EQ(l.Fault, c.Fault);
    EXPECT_EQ(l.LengthsFound, c.LengthsFound);
    EXPECT_EQ(l.StringsFound, c.StringsFound);
  }
}

}  // namespace
