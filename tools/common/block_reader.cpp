#include "tools/common/block_reader.h"

#include "inflate/zlib_errors.h"
#include "payload/data_block.h"
#include "payload/offset_table.h"
#include "zlib.h"

std::vector<uint8_t> ReadNextBlock(TFileChannel& F) {
  namespace f = data_block_field;
  const uint32_t start = FilePosOf(F);
  uint8_t header[DataBlockHeaderSize];
  ReadExact(F, header, sizeof header);
  if (adler32(1, header + f::CompressedSize, 12) != GetLE32(header + f::HeaderAdler)) RaiseZlibDataError();
  const uint32_t uncompressedSize = GetLE32(header + f::UncompressedSize);
  if (uncompressedSize > 0xFFFF) RaiseZlibDataError();
  SeekTo(F, start);

  const auto size = static_cast<uint16_t>(uncompressedSize);
  std::vector<uint8_t> content(size);
  ReadDataBlock(F, content.data(), size);
  // A compressed block leaves F behind the last piece the inflater read; the next block
  // begins behind the whole block in either case.
  const uint32_t compressedSize = GetLE32(header + f::CompressedSize);
  const uint64_t next = uint64_t{start} + DataBlockHeaderSize + (compressedSize == StoredBlockMarker ? size : compressedSize);
  if (next > 0xFFFFFFFFu) RaiseZlibDataError();
  SeekTo(F, static_cast<uint32_t>(next));
  return content;
}
