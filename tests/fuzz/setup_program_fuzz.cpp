// Fuzz target: any bytes as a distribution file, read as a setup program reads its own through
// the setup programs' library: the offset table by the loader's end-of-file rule, the setup
// header, every data block behind it streamed to the end, and the whole file-data area. Nothing
// may crash, leak or touch memory outside its bounds; every failure is one of the library's
// codes; a block accepted came in pieces of at most 32,000 bytes that add up to its size; and
// no read reaches beyond the file-data area.
//
// Inputs are mutated as distribution files (dist_mutator_hooks.cpp).
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "payload/offset_table.h"
#include "payload/pe_image.h"
#include "setup_program/setup_file.h"
#include "writer/dist_writer.h"

namespace {

// The input as a file: the library reads files.
const std::string& InputPath() {
  static const std::string path = [] {
    char name[] = "/tmp/setup_program_fuzz-XXXXXX";
    const int fd = ::mkstemp(name);
    if (fd < 0) std::abort();
    ::close(fd);
    return std::string(name);
  }();
  return path;
}

// The positions the loader would give on the command line, as its own reader finds them.
setup_program::TSetupCommandLine CommandLineOf(const uint8_t* data, size_t size) {
  setup_program::TSetupCommandLine c;
  c.DistPath = InputPath();
  if (size < OffsetTableSize || size > 0xFFFFFFFFu) return c;
  const TDistributionEnd end = FindDistributionEnd(ImageBytesOf(data, static_cast<uint32_t>(size)));
  if (!end.Found || end.End < OffsetTableSize) return c;
  const TOffsetTable t = DecodeOffsetTable(data + end.End - OffsetTableSize);
  c.Offset0 = t.Offset0;
  c.Offset1 = t.Offset1;
  return c;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace setup_program;
  writer::WriteFileBytes(InputPath(), writer::TBytes(data, data + size));
  try {
    std::unique_ptr<TSetupFile> f = TSetupFile::Open(CommandLineOf(data, size));
    TBlockInfo block;
    for (int blocks = 0; blocks < 64 && f->NextBlock(block); ++blocks) {
      uint64_t got = 0;
      f->ReadBlock([&](const uint8_t*, size_t n) {
        if (n == 0 || n > 32000) std::abort();
        got += n;
      });
      if (got != block.Size) std::abort();
    }
    std::vector<uint8_t> chunk(65536);
    const uint32_t area = f->FileDataSize();
    for (uint64_t at = 0; at < area; at += chunk.size())
      f->ReadFileData(at, chunk.data(), static_cast<size_t>(std::min<uint64_t>(chunk.size(), area - at)));
    try {
      f->ReadFileData(area, chunk.data(), 1);
      std::abort();  // past the end
    } catch (const ESetupProgramError& e) {
      if (e.Code() != TError::Range) std::abort();
    }
  } catch (const ESetupProgramError& e) {
    if (static_cast<int>(e.Code()) < SETUP_PROGRAM_E_COMMAND_LINE || static_cast<int>(e.Code()) > SETUP_PROGRAM_E_ARGUMENT)
      std::abort();
  }
  return 0;
}
