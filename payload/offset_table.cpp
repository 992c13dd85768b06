// Portable: no platform calls.
#include "payload/offset_table.h"

#include <cstring>

#include "payload/pe_format.h"

namespace {

// True when OffsetTableID, shifted by 1 to MaxSigningPadding bytes, agrees with itself where
// the two overlap.
constexpr bool IdOverlapsItself() {
  for (uint32_t shift = 1; shift <= pe::MaxSigningPadding; ++shift) {
    bool same = true;
    for (uint32_t i = 0; i + shift < sizeof OffsetTableID; ++i) same = same && OffsetTableID[i + shift] == OffsetTableID[i];
    if (same) return true;
  }
  return false;
}
// So at most one of the candidate ends of a signed file can hold an offset table: zero bytes
// at the end of the table itself (the high bytes of a small Offset1) are never taken for
// padding.
static_assert(!IdOverlapsItself());

bool HoldsTableEndingAt(const uint8_t* Raw, uint32_t End) {
  return std::memcmp(Raw + offset_table_field::ID, OffsetTableID, sizeof OffsetTableID) == 0 &&
         GetLE32(Raw + offset_table_field::TotalSize) == End;
}

}  // namespace

TDistributionEnd FindDistributionEnd(const TImageBytes& Image) {
  TDistributionEnd e;
  e.FileSize = e.End = Image.Size;
  e.Certificates = ReadCertificateDirectory(Image);
  e.Signed = e.Certificates.ClosesFile(Image.Size);
  if (!e.Signed) return e;

  // The table's offset less k, for the k from 0 up whose k bytes before the table are all zero.
  const uint32_t tableAt = e.Certificates.Offset;
  constexpr uint32_t most = OffsetTableSize + pe::MaxSigningPadding;
  const uint32_t window = tableAt < most ? tableAt : most;
  uint8_t raw[most];
  Image.ReadAt(Image.Context, tableAt - window, raw, window);
  e.End = tableAt;
  e.Found = false;
  for (uint32_t k = 0; k <= pe::MaxSigningPadding && OffsetTableSize + k <= window; ++k) {
    if (k > 0 && raw[window - k] != 0) break;
    if (HoldsTableEndingAt(raw + window - k - OffsetTableSize, tableAt - k)) {
      e.End = tableAt - k;
      e.Found = true;
      break;
    }
  }
  return e;
}

bool ReadOffsetTable(TFileChannel& F, TOffsetTable& Table) {
  const TDistributionEnd end = FindDistributionEnd(ImageBytesOf(F, FileSizeOf(F)));
  if (!end.Found) return false;
  uint8_t raw[OffsetTableSize];
  // A file shorter than the table wraps to a position far beyond its end, and the read there
  // fails as a short read: the file-access error, not corruption.
  SeekTo(F, end.End - OffsetTableSize);
  ReadExact(F, raw, OffsetTableSize);
  Table = DecodeOffsetTable(raw);
  if (std::memcmp(Table.ID, OffsetTableID, sizeof OffsetTableID) != 0) return false;
  // Asked of the file again: a file that changed size since is not the one described, and
  // what stands behind the distribution file (a certificate table) must still close it.
  return FileSizeOf(F) == uint64_t{Table.TotalSize} + (end.FileSize - end.End);
}

bool CheckSetupDataID(TFileChannel& F, const TOffsetTable& Table) {
  uint8_t id[SetupDataIDSize];
  SeekTo(F, Table.Offset0);
  ReadExact(F, id, sizeof id);
  return std::memcmp(id, SetupDataID, sizeof SetupDataID) == 0;
}
