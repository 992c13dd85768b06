// Portable: no platform calls.
#include "payload/offset_table.h"

#include <cstring>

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
  uint8_t id[SetupDataIDSize];
  SeekTo(F, Table.Offset0);
  ReadExact(F, id, sizeof id);
  return std::memcmp(id, SetupDataID, sizeof SetupDataID) == 0;
}
