// Portable: no platform calls.
//
// A data block: a 16-byte header that describes and protects it, then its content as one zlib
// stream or stored as it is.
#pragma once

#include <cstdint>

#include "host/file_services.h"

constexpr uint32_t DataBlockHeaderSize = 16;
constexpr uint32_t StoredBlockMarker = 0xFFFFFFFF;

// Field offsets within the header; every integer is unsigned 32-bit little-endian.
namespace data_block_field {
constexpr uint32_t HeaderAdler = 0;  // Adler-32 of bytes 4 to 15
constexpr uint32_t CompressedSize = 4;
constexpr uint32_t UncompressedSize = 8;
constexpr uint32_t DataAdler = 12;
}  // namespace data_block_field

// Reads the block at F's position into Buf (Size bytes) and verifies it completely. Raises
// EZlibDataError "zlib: Compressed data is corrupted" for every inconsistency, and passes on
// what the inflater and ReadExact raise. Allocates nothing. After a failure Buf may hold part
// of the content and F stands wherever the failing step left it.
void ReadDataBlock(TFileChannel& F, void* Buf, uint16_t Size);
