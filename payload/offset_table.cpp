// Portable: no platform calls.
#include "payload/offset_table.h"

#include <cstring>

uint32_t GetLE32(const uint8_t* P) {
  return static_cast<uint32_t>(P[0]) | static_cast<uint32_t>(P[1]) << 8 | static_cast<uint32_t>(P[2]) << 16 |
         static_cast<uint32_t>(P[3]) << 24;
}

void PutLE32(uint8_t* P, uint32_t Value) {
  P[0] = static_cast<uint8_t>(Value);
  P[1] = static_cast<uint8_t>(Value >> 8);
  P[2] = static_cast<uint8_t>(Value >> 16);
  P[3] = static_cast<uint8_t>(Value >> 24);
}

TOffsetTable DecodeOffsetTable(const uint8_t* Raw) {
  namespace f = offset_table_field;
  TOffsetTable t;
  std::memcpy(t.ID, Raw + f::ID, sizeof t.ID);
  t.TotalSize = GetLE32(Raw + f::TotalSize);
  t.OffsetEXE = GetLE32(Raw + f::OffsetEXE);
  t.CompressedSizeEXE = GetLE32(Raw + f::CompressedSizeEXE);
  t.UncompressedSizeEXE = GetLE32(Raw + f::UncompressedSizeEXE);
  t.AdlerEXE = GetLE32(Raw + f::AdlerEXE);
  t.Offset0 = GetLE32(Raw + f::Offset0);
  t.Offset1 = GetLE32(Raw + f::Offset1);
  return t;
}

void EncodeOffsetTable(const TOffsetTable& Table, uint8_t* Raw) {
  namespace f = offset_table_field;
  std::memcpy(Raw + f::ID, Table.ID, sizeof Table.ID);
  PutLE32(Raw + f::TotalSize, Table.TotalSize);
  PutLE32(Raw + f::OffsetEXE, Table.OffsetEXE);
  PutLE32(Raw + f::CompressedSizeEXE, Table.CompressedSizeEXE);
  PutLE32(Raw + f::UncompressedSizeEXE, Table.UncompressedSizeEXE);
  PutLE32(Raw + f::AdlerEXE, Table.AdlerEXE);
  PutLE32(Raw + f::Offset0, Table.Offset0);
  PutLE32(Raw + f::Offset1, Table.Offset1);
}

bool ReadOffsetTable(TFileChannel& F, TOffsetTable& Table) {
  uint8_t raw[OffsetTableSize];
  // A file shorter than the table wraps to a position far beyond its end, and the read there
  // fails as a short read: the file-access error, not corruption.
  SeekTo(F, FileSizeOf(F) - OffsetTableSize);
  ReadExact(F, raw, OffsetTableSize);
  Table = DecodeOffsetTable(raw);
  if (std::memcmp(Table.ID, OffsetTableID, sizeof OffsetTableID) != 0) return false;
  // Asked of the file again: a file that changed size since is not the one described.
  return FileSizeOf(F) == Table.TotalSize;
}

bool CheckSetupDataID(TFileChannel& F, const TOffsetTable& Table) {
  uint8_t id[sizeof SetupDataID];
  SeekTo(F, Table.Offset0);
  ReadExact(F, id, sizeof id);
  return std::memcmp(id, SetupDataID, sizeof SetupDataID) == 0;
}
