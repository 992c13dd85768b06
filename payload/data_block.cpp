// Portable: no platform calls.
#include "payload/data_block.h"

#include "inflate/adler32.h"
#include "inflate/inflate_stream.h"
#include "inflate/zlib_errors.h"

TBlockHeaderFound ReadDataBlockHeader(TFileChannel& F) {
  uint8_t raw[DataBlockHeaderSize];
  ReadExact(F, raw + data_block_field::HeaderAdler, HeaderAdlerSize);
  ReadExact(F, raw + data_block_field::CompressedSize, CoveredFieldsSize);
  return {DecodeDataBlockHeader(raw), ComputeHeaderAdler(raw)};
}

namespace {

TFaultPlace BlockPlace(uint32_t stored, uint32_t computed) {
  TFaultPlace where;
  where.Region = TFaultRegion::SetupData;
  where.HasValues = true;
  where.Stored = stored;
  where.Computed = computed;
  return where;
}

}  // namespace

TBlockHeaderFound PrecheckDataBlockHeader(TFileChannel& F) {
  const TBlockHeaderFound found = ReadDataBlockHeader(F);
  if (!found.Sound()) RaiseZlibDataError(BlockPlace(found.Header.HeaderAdler, found.ComputedHeaderAdler));
  return found;
}

TDataBlockCheck CheckDataBlock(TFileChannel& F, void* Buf, uint16_t Size) {
  return CheckDataBlockBehindHeader(F, ReadDataBlockHeader(F), Buf, Size);
}

TDataBlockCheck CheckDataBlockBehindHeader(TFileChannel& F, const TBlockHeaderFound& Found, void* Buf, uint16_t Size) {
  const TDataBlockHeader& h = Found.Header;
  TDataBlockCheck check;
  // The order is fixed: the size before the header's checksum, and the stored marker only
  // once the header is known to be sound, so a stored block never reaches the inflater.
  if (h.UncompressedSize != Size) {
    check.Fault = TBlockFault::SizeMismatch;
    return check;
  }
  if (!Found.Sound()) {
    check.Fault = TBlockFault::HeaderAdler;
    return check;
  }

  if (h.Stored()) {
    ReadExact(F, Buf, Size);
    check.ContentSize = Size;
    check.ComputedDataAdler = Adler32Of(Buf, Size);
  } else {
    TDecompressSource source = TDecompressSource::FromFile(F, h.CompressedSize);
    TDecompressDest dest = TDecompressDest::IntoMemory(Buf, Size);
    if (!DecompressData(source, dest, check.ComputedDataAdler)) {
      check.Fault = TBlockFault::ContentTooLong;
      return check;
    }
    check.ContentSize = Size - dest.Left;
  }
  if (check.ComputedDataAdler != h.DataAdler) check.Fault = TBlockFault::DataAdler;
  return check;
}

void ReadDataBlock(TFileChannel& F, void* Buf, uint16_t Size) {
  ReadDataBlockBehindHeader(F, ReadDataBlockHeader(F), Buf, Size);
}

void ReadDataBlockBehindHeader(TFileChannel& F, const TBlockHeaderFound& Found, void* Buf, uint16_t Size) {
  const TDataBlockCheck check = CheckDataBlockBehindHeader(F, Found, Buf, Size);
  const TDataBlockHeader& h = Found.Header;
  switch (check.Fault) {
    case TBlockFault::None: return;
    case TBlockFault::SizeMismatch: RaiseZlibDataError(BlockPlace(h.UncompressedSize, Size));
    case TBlockFault::HeaderAdler: RaiseZlibDataError(BlockPlace(h.HeaderAdler, Found.ComputedHeaderAdler));
    case TBlockFault::ContentTooLong: RaiseZlibDataError(BlockPlace(h.UncompressedSize, h.UncompressedSize + 1u));
    case TBlockFault::DataAdler: RaiseZlibDataError(BlockPlace(h.DataAdler, check.ComputedDataAdler));
  }
}
