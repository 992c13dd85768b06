// Portable: no platform calls.
#include "payload/format.h"

#include <cstring>

#include "inflate/adler32.h"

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

TDataBlockHeader DecodeDataBlockHeader(const uint8_t* Raw) {
  namespace f = data_block_field;
  TDataBlockHeader h;
  h.HeaderAdler = GetLE32(Raw + f::HeaderAdler);
  h.CompressedSize = GetLE32(Raw + f::CompressedSize);
  h.UncompressedSize = GetLE32(Raw + f::UncompressedSize);
  h.DataAdler = GetLE32(Raw + f::DataAdler);
  return h;
}

void EncodeDataBlockHeader(const TDataBlockHeader& Header, uint8_t* Raw) {
  namespace f = data_block_field;
  PutLE32(Raw + f::HeaderAdler, Header.HeaderAdler);
  PutLE32(Raw + f::CompressedSize, Header.CompressedSize);
  PutLE32(Raw + f::UncompressedSize, Header.UncompressedSize);
  PutLE32(Raw + f::DataAdler, Header.DataAdler);
}

uint32_t ComputeHeaderAdler(const uint8_t* Raw) { return Adler32Of(Raw + HeaderAdlerSize, CoveredFieldsSize); }
