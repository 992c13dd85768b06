#include "tools/common/block_reader.h"

#include "inflate/zlib_errors.h"
#include "payload/data_block.h"

std::vector<uint8_t> ReadNextBlock(TFileChannel& F) {
  const uint32_t start = FilePosOf(F);
  const TBlockHeaderFound found = PrecheckDataBlockHeader(F);
  const TDataBlockHeader& h = found.Header;
  if (h.UncompressedSize > MaxBlockContent) RaiseZlibDataError();

  const auto size = static_cast<uint16_t>(h.UncompressedSize);
  std::vector<uint8_t> content(size);
  ReadDataBlockBehindHeader(F, found, content.data(), size);
  // A compressed block leaves F behind the last piece the inflater read; the next block
  // begins behind the whole block in either case.
  const uint64_t next = uint64_t{start} + DataBlockHeaderSize + h.BodySize();
  if (next > Max32) RaiseZlibDataError();
  SeekTo(F, static_cast<uint32_t>(next));
  return content;
}
