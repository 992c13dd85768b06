// Distribution files for the tests of the setup programs' library: a setup header, then blocks
// of every kind (stored, compressed, one far larger than a block the loader reads), and a
// file-data area, behind a stub that is a PE image, signed like a signing tool signs it or not.
#pragma once

#include <string>
#include <vector>

#include "setup_program/setup_file.h"
#include "tests/payload/pe_fixtures.h"
#include "writer/dist_writer.h"

namespace setup_program_test {

using writer::TBytes;

inline TBytes Pattern(size_t n, uint32_t seed) {
  TBytes b(n);
  for (size_t i = 0; i < n; ++i) b[i] = static_cast<uint8_t>((i * 131 + seed) ^ (i >> 7));
  return b;
}

struct TSample {
  writer::TDistPlan Plan;
  std::vector<TBytes> Contents;  // of the blocks behind the header
  TBytes FileData = Pattern(70000, 3);
};

inline TSample Sample() {
  TSample s;
  writer::THeaderPlan header;
  header.Strings[0] = "Sample App";
  header.Strings[1] = std::string("with\0NUL", 8);
  header.Strings[5] = "sixth";
  header.DisableStartupPrompt = true;
  s.Contents = {Pattern(10, 1), TBytes(), Pattern(200000, 2), Pattern(40000, 4)};
  s.Plan.Stub = pe_fixtures::Headers(pe_fixtures::kPe32);
  s.Plan.FileData = s.FileData;
  s.Plan.SetupProgram = Pattern(5000, 9);
  writer::TBlockPlan headerBlock;
  headerBlock.Content = writer::EncodeSetupHeader(header);
  s.Plan.Blocks.push_back(writer::EncodeDataBlock(headerBlock));
  for (size_t i = 0; i < s.Contents.size(); ++i) {
    writer::TBlockPlan b;
    b.Content = s.Contents[i];
    b.Stored = i == 0 || i == 3;
    s.Plan.Blocks.push_back(writer::EncodeDataBlock(b));
  }
  return s;
}

inline TBytes Block(const TBytes& Content) {
  writer::TBlockPlan b;
  b.Content = Content;
  return writer::EncodeDataBlock(b);
}

inline TBytes Signed(const TBytes& file) { return pe_fixtures::SignLikeATool(file, pe_fixtures::kPe32); }

inline setup_program::TSetupCommandLine CommandLineFor(const std::string& path, const TBytes& file) {
  TOffsetTable t{};
  // The table stands before the certificate table of a signed file: found as the loader finds it.
  for (size_t end = file.size(); end >= OffsetTableSize; --end) {
    t = DecodeOffsetTable(file.data() + end - OffsetTableSize);
    if (std::equal(t.ID, t.ID + sizeof t.ID, OffsetTableID) && t.TotalSize == end) break;
  }
  setup_program::TSetupCommandLine c;
  c.DistPath = path;
  c.Offset0 = t.Offset0;
  c.Offset1 = t.Offset1;
  return c;
}

}  // namespace setup_program_test
