// Portable: no platform calls.
#include "payload/format.h"

#include <cstring>

#include "inflate/adler32.h"

namespace {

// A 32-bit field of a record and where it lies in the record's serialised form: one list per
// record serves both directions.
template <class TRecord>
struct TField32 {
  uint32_t TRecord::*Member;
  uint32_t At;
};

constexpr TField32<TOffsetTable> OffsetTableFields[] = {
    {&TOffsetTable::TotalSize, offset_table_field::TotalSize},
    {&TOffsetTable::OffsetEXE, offset_table_field::OffsetEXE},
    {&TOffsetTable::CompressedSizeEXE, offset_table_field::CompressedSizeEXE},
    {&TOffsetTable::UncompressedSizeEXE, offset_table_field::UncompressedSizeEXE},
    {&TOffsetTable::AdlerEXE, offset_table_field::AdlerEXE},
    {&TOffsetTable::Offset0, offset_table_field::Offset0},
    {&TOffsetTable::Offset1, offset_table_field::Offset1},
};

constexpr TField32<TDataBlockHeader> DataBlockHeaderFields[] = {
    {&TDataBlockHeader::HeaderAdler, data_block_field::HeaderAdler},
    {&TDataBlockHeader::CompressedSize, data_block_field::CompressedSize},
    {&TDataBlockHeader::UncompressedSize, data_block_field::UncompressedSize},
    {&TDataBlockHeader::DataAdler, data_block_field::DataAdler},
};

template <class TRecord, size_t N>
void DecodeFields(const TField32<TRecord> (&Fields)[N], const uint8_t* Raw, TRecord& Record) {
  for (const TField32<TRecord>& f : Fields) Record.*f.Member = GetLE32(Raw + f.At);
}

template <class TRecord, size_t N>
void EncodeFields(const TField32<TRecord> (&Fields)[N], const TRecord& Record, uint8_t* Raw) {
  for (const TField32<TRecord>& f : Fields) PutLE32(Raw + f.At, Record.*f.Member);
}

}  // namespace

TOffsetTable DecodeOffsetTable(const uint8_t* Raw) {
  TOffsetTable t;
  std::memcpy(t.ID, Raw + offset_table_field::ID, sizeof t.ID);
  DecodeFields(OffsetTableFields, Raw, t);
  return t;
}

void EncodeOffsetTable(const TOffsetTable& Table, uint8_t* Raw) {
  std::memcpy(Raw + offset_table_field::ID, Table.ID, sizeof Table.ID);
  EncodeFields(OffsetTableFields, Table, Raw);
}

TDataBlockHeader DecodeDataBlockHeader(const uint8_t* Raw) {
  TDataBlockHeader h;
  DecodeFields(DataBlockHeaderFields, Raw, h);
  return h;
}

void EncodeDataBlockHeader(const TDataBlockHeader& Header, uint8_t* Raw) { EncodeFields(DataBlockHeaderFields, Header, Raw); }

uint32_t ComputeHeaderAdler(const uint8_t* Raw) { return Adler32Of(Raw + HeaderAdlerSize, CoveredFieldsSize); }
