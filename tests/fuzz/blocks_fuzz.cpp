// Fuzz target: any bytes as a distribution file, read as far as the offset table, SetupDataID
// and the data blocks lead: every block behind SetupDataID in turn, by the loader's way (the
// header checked, then the whole block read and verified) and by the tools' reader, until one
// fails or the file ends. Nothing may crash, leak or touch memory outside its bounds; the two
// ways must agree; and a block accepted holds content whose Adler-32 is its DataAdler, never
// more than its UncompressedSize, a stored one exactly that and with the file behind it.
//
// Inputs are mutated as distribution files (dist_mutator_hooks.cpp).
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "host/fake/fake_host.h"
#include "host/file_services.h"
#include "inflate/adler32.h"
#include "payload/data_block.h"
#include "payload/offset_table.h"
#include "runtime/exceptions.h"
#include "tools/common/block_reader.h"

namespace {

const char Name[] = "/dist/setup.bin";

// The next block at F's position, by both readers; false once it is refused.
bool ReadBlock(TFileChannel& F, uint32_t At) {
  SeekTo(F, At);
  const TBlockHeaderFound found = PrecheckDataBlockHeader(F);
  const TDataBlockHeader& h = found.Header;
  const auto size = static_cast<uint16_t>(h.UncompressedSize);
  std::vector<uint8_t> content(size);
  TDataBlockCheck check;
  bool raised = false;
  try {
    check = CheckDataBlockBehindHeader(F, found, content.data(), size);
  } catch (const Exception&) {
    raised = true;
  }
  const uint32_t after = FilePosOf(F);
  const bool sound = !raised && check.Fault == TBlockFault::None;
  if (sound) {
    if (check.ContentSize > size || Adler32Of(content.data(), check.ContentSize) != h.DataAdler) std::abort();
    if (h.Stored() && (check.ContentSize != size || after != At + DataBlockHeaderSize + size)) std::abort();
  }

  SeekTo(F, At);
  std::vector<uint8_t> again;
  bool accepted = true;
  try {
    again = ReadNextBlock(F);
  } catch (const Exception&) {
    accepted = false;
  }
  // The tools' reader refuses one thing more: a size beyond what a block holds.
  if (accepted != (sound && h.UncompressedSize <= MaxBlockContent)) std::abort();
  if (accepted && !std::equal(content.begin(), content.begin() + check.ContentSize, again.begin())) std::abort();
  return accepted;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  TFakeHost host;
  THostScope scope(host);
  host.Files[Name].assign(data, data + size);
  TFileChannel f;
  try {
    OpenForRead(f, TShortString(Name));
    TOffsetTable table{};
    if (ReadOffsetTable(f, table) && CheckSetupDataID(f, table)) {
      uint64_t at = FilePosOf(f);
      const uint64_t end = size - OffsetTableSize;
      // An accepted block leaves f at the next one.
      while (at + DataBlockHeaderSize <= end && ReadBlock(f, static_cast<uint32_t>(at))) at = FilePosOf(f);
    }
  } catch (const Exception&) {
    // A read the file cannot satisfy, or a damaged block header.
  }
  if (f.IsOpen()) CloseChannel(f);
  if (host.OpenHandles() != 0 || host.LiveBufferBlocks != 0 || host.LiveZlibBlocks != 0) std::abort();
  return 0;
}
