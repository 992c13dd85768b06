// Portable: no platform calls.
//
// The payload layout. A distribution file is the loader's image followed by the file-data
// area, the setup program's zlib stream and the setup data (SetupDataID, then data blocks);
// the offset table closes the file and says where each region lies. The loader goes by the
// positions in the table alone, never by an order of the regions.
#pragma once

#include <cstdint>

#include "host/file_services.h"

constexpr uint32_t OffsetTableSize = 40;
constexpr uint8_t OffsetTableID[12] = {'m', 'K', 'z', 'W', 'b', 'G', '0', '2', 0x87, 'e', 'V', 'x'};
constexpr uint8_t SetupDataID[8] = {'q', '1', '1', '1', '-', '1', '6', 0x1A};

// Field offsets within the 40-byte table; every integer is unsigned 32-bit little-endian.
namespace offset_table_field {
constexpr uint32_t ID = 0;
constexpr uint32_t TotalSize = 12;
constexpr uint32_t OffsetEXE = 16;
constexpr uint32_t CompressedSizeEXE = 20;
constexpr uint32_t UncompressedSizeEXE = 24;
constexpr uint32_t AdlerEXE = 28;
constexpr uint32_t Offset0 = 32;
constexpr uint32_t Offset1 = 36;
}  // namespace offset_table_field

struct TOffsetTable {
  uint8_t ID[12];
  uint32_t TotalSize;
  uint32_t OffsetEXE;
  uint32_t CompressedSizeEXE;
  uint32_t UncompressedSizeEXE;
  uint32_t AdlerEXE;
  uint32_t Offset0;
  uint32_t Offset1;
};

TOffsetTable DecodeOffsetTable(const uint8_t* Raw);
void EncodeOffsetTable(const TOffsetTable& Table, uint8_t* Raw);

uint32_t GetLE32(const uint8_t* P);
void PutLE32(uint8_t* P, uint32_t Value);

// Reads the table from the last 40 bytes of F into Table. False when its identifier is not
// OffsetTableID or the file's current size is not TotalSize; a read the file cannot satisfy
// raises the file-access error.
bool ReadOffsetTable(TFileChannel& F, TOffsetTable& Table);

// Reads the 8 bytes at Offset0. False when they are not SetupDataID; F then stands on the
// first data block when they are.
bool CheckSetupDataID(TFileChannel& F, const TOffsetTable& Table);
