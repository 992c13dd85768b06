// Portable: no platform calls.
#include "payload/data_block.h"

#include "inflate/inflate_stream.h"
#include "inflate/zlib_errors.h"
#include "payload/offset_table.h"
#include "zlib.h"

void ReadDataBlock(TFileChannel& F, void* Buf, uint16_t Size) {
  namespace f = data_block_field;
  uint8_t header[DataBlockHeaderSize];
  ReadExact(F, header + f::HeaderAdler, 4);
  ReadExact(F, header + f::CompressedSize, 12);
  const uint32_t compressedSize = GetLE32(header + f::CompressedSize);
  const uint32_t uncompressedSize = GetLE32(header + f::UncompressedSize);
  const uint32_t dataAdler = GetLE32(header + f::DataAdler);

  // The order is fixed: the size before the header's checksum, and the stored marker only
  // once the header is known to be sound, so a stored block never reaches the inflater.
  if (uncompressedSize != Size) RaiseZlibDataError();
  if (adler32(1, header + f::CompressedSize, 12) != GetLE32(header + f::HeaderAdler)) RaiseZlibDataError();

  if (compressedSize == StoredBlockMarker) {
    ReadExact(F, Buf, Size);
    if (adler32(1, static_cast<const Bytef*>(Buf), Size) != dataAdler) RaiseZlibDataError();
    return;
  }
  uint32_t adler = 0;
  bool complete = DecompressData(&F, compressedSize, true, Buf, Size, false, adler);
  if (!complete || adler != dataAdler) RaiseZlibDataError();
}
