// Portable: no platform calls.
//
// The distribution file's formats, written down once for every reader and writer: the loader,
// distpack (build and inspect), demo-setup, the test fixtures' writer and the benchmark. Every
// identifier, size and field offset lives here; nothing else spells them as literals.
//
// A distribution file is the loader's image followed by the file-data area, the setup
// program's zlib stream and the setup data (SetupDataID, then data blocks back to back, the
// setup header first); the offset table closes the file and says where each region lies. The
// loader goes by the positions in the table alone, never by an order of the regions.
#pragma once

#include <cstdint>

// Every integer of the formats is unsigned little-endian, whatever the machine, and every
// position and size is a 32-bit count of bytes from the start of the file.
constexpr uint64_t Max32 = 0xFFFFFFFF;

constexpr uint16_t GetLE16(const uint8_t* P) { return static_cast<uint16_t>(P[0] | P[1] << 8); }
constexpr uint32_t GetLE32(const uint8_t* P) {
  return static_cast<uint32_t>(P[0]) | static_cast<uint32_t>(P[1]) << 8 | static_cast<uint32_t>(P[2]) << 16 |
         static_cast<uint32_t>(P[3]) << 24;
}
constexpr void PutLE16(uint8_t* P, uint16_t Value) {
  P[0] = static_cast<uint8_t>(Value);
  P[1] = static_cast<uint8_t>(Value >> 8);
}
constexpr void PutLE32(uint8_t* P, uint32_t Value) {
  PutLE16(P, static_cast<uint16_t>(Value));
  PutLE16(P + 2, static_cast<uint16_t>(Value >> 16));
}
// For the writers: Value appended to a growing buffer of bytes (a std::vector<uint8_t>).
template <class TByteBuffer>
void AppendLE16(TByteBuffer& Out, uint16_t Value) {
  uint8_t raw[2];
  PutLE16(raw, Value);
  Out.insert(Out.end(), raw, raw + sizeof raw);
}
template <class TByteBuffer>
void AppendLE32(TByteBuffer& Out, uint32_t Value) {
  uint8_t raw[4];
  PutLE32(raw, Value);
  Out.insert(Out.end(), raw, raw + sizeof raw);
}

// ---- The offset table: the last 40 bytes of the file.

constexpr uint32_t OffsetTableSize = 40;
constexpr uint8_t OffsetTableID[12] = {'m', 'K', 'z', 'W', 'b', 'G', '0', '2', 0x87, 'e', 'V', 'x'};

// Field offsets within the table; every integer is unsigned 32-bit.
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
  uint8_t ID[sizeof OffsetTableID];
  uint32_t TotalSize;            // the whole file, the table included
  uint32_t OffsetEXE;            // the setup program's zlib stream
  uint32_t CompressedSizeEXE;    // that stream's length
  uint32_t UncompressedSizeEXE;  // the setup program's length
  uint32_t AdlerEXE;             // the setup program's Adler-32
  uint32_t Offset0;              // the setup data
  uint32_t Offset1;              // the file-data area
};

// Raw holds OffsetTableSize bytes.
TOffsetTable DecodeOffsetTable(const uint8_t* Raw);
void EncodeOffsetTable(const TOffsetTable& Table, uint8_t* Raw);

// ---- The setup data: SetupDataID at Offset0, then the data blocks.

constexpr uint8_t SetupDataID[8] = {'q', '1', '1', '1', '-', '1', '6', 0x1A};
constexpr uint32_t SetupDataIDSize = sizeof SetupDataID;

// ---- A data block: a 16-byte header that describes and protects it, then its content as one
// zlib stream or stored as it is.

constexpr uint32_t DataBlockHeaderSize = 16;

// Field offsets within the header; every integer is unsigned 32-bit.
namespace data_block_field {
constexpr uint32_t HeaderAdler = 0;  // the Adler-32 of the fields behind it
constexpr uint32_t CompressedSize = 4;
constexpr uint32_t UncompressedSize = 8;
constexpr uint32_t DataAdler = 12;
}  // namespace data_block_field

// HeaderAdler, and the three fields behind it that it covers (bytes 4 to 15).
constexpr uint32_t HeaderAdlerSize = data_block_field::CompressedSize;
constexpr uint32_t CoveredFieldsSize = DataBlockHeaderSize - HeaderAdlerSize;

// CompressedSize of a block whose content is stored as it is.
constexpr uint32_t StoredBlockMarker = 0xFFFFFFFF;
// The most content a block holds: its reader is told a 16-bit size.
constexpr uint32_t MaxBlockContent = 0xFFFF;

struct TDataBlockHeader {
  uint32_t HeaderAdler = 0;
  uint32_t CompressedSize = 0;  // StoredBlockMarker for a stored block
  uint32_t UncompressedSize = 0;
  uint32_t DataAdler = 0;  // the Adler-32 of the content

  bool Stored() const { return CompressedSize == StoredBlockMarker; }
  // The bytes behind the header: the zlib stream, or the stored content.
  uint32_t BodySize() const { return Stored() ? UncompressedSize : CompressedSize; }
};

// Raw holds DataBlockHeaderSize bytes.
TDataBlockHeader DecodeDataBlockHeader(const uint8_t* Raw);
void EncodeDataBlockHeader(const TDataBlockHeader& Header, uint8_t* Raw);
// What HeaderAdler must be for the header at Raw: the Adler-32 of the fields it covers.
uint32_t ComputeHeaderAdler(const uint8_t* Raw);

// ---- The setup header: the content of the first data block. Six strings, each a 32-bit
// length and the text behind it with no terminator, then the fixed part.

constexpr uint32_t SetupHeaderStringCount = 6;
constexpr uint32_t StringLengthSize = 4;
// Only the low 16 bits of a string's length count.
constexpr uint32_t StringLengthMask = 0xFFFF;
// The record's size with each string reference counted as 4 bytes, as the format counts it.
constexpr uint32_t SetupHeaderSize = 62;
constexpr uint32_t SetupHeaderFixedSize = SetupHeaderSize - 4 * SetupHeaderStringCount;  // 38
// Byte of the fixed part whose bit 0 is DisableStartupPrompt.
constexpr uint32_t DisableStartupPromptByte = 36;
constexpr uint8_t DisableStartupPromptBit = 1;

// ---- Handing over: the loader keeps its own file open while the setup program runs, and the
// setup program inherits it, read only, so that it reads the very file the loader checked, not
// whatever its path names by then. This environment variable, set for the setup program alone,
// holds its number in decimal: a descriptor on POSIX, a handle's value on Windows.
constexpr char SetupFileHandleVariable[] = "SETUP_LOADER_FILE_HANDLE";
