// The writer side of the distribution file: composes one from its parts with every field and
// checksum computed, each of which a caller may override, so that a test can damage exactly
// one thing. Not part of the stub.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace writer {

using TBytes = std::vector<uint8_t>;

uint32_t Adler32(const TBytes& data);
// One zlib stream (RFC 1950 framing) of data at the given level (0 to 9). With a dictionary
// the stream asks its reader for that preset dictionary.
TBytes ZlibCompress(const TBytes& data, int level = 9, const std::string& dictionary = "");

// One data block. Every header field is computed unless overridden.
struct TBlockPlan {
  TBytes Content;
  bool Stored = false;
  int Level = 9;
  std::optional<TBytes> Stream;  // the bytes behind the header, in place of the computed ones
  std::optional<uint32_t> HeaderAdler, CompressedSize, UncompressedSize, DataAdler;
};
TBytes EncodeDataBlock(const TBlockPlan& plan);

// The serialised setup header: six strings, then the fixed part (38 bytes unless overridden).
struct THeaderPlan {
  std::string Strings[6];  // Strings[0] is AppName
  bool DisableStartupPrompt = false;
  std::optional<TBytes> Fixed;  // the whole fixed part, in place of 38 bytes with the bit
};
TBytes EncodeSetupHeader(const THeaderPlan& plan);

enum class TRegion { FileData, SetupProgram, SetupData };

// A whole distribution file.
struct TDistPlan {
  TBytes Stub;
  TBytes FileData;
  TBytes SetupProgram;
  int SetupLevel = 9;
  std::optional<TBytes> SetupStream;  // in place of the compressed SetupProgram
  std::optional<TBytes> SetupDataID;  // in place of the real identifier
  // The blocks behind SetupDataID, already encoded; the first is the setup header.
  std::vector<TBytes> Blocks;
  // Where the regions go behind the stub; the canonical order is the default.
  std::vector<TRegion> Order = {TRegion::FileData, TRegion::SetupProgram, TRegion::SetupData};
  // Offset table overrides.
  std::optional<TBytes> TableID;  // 12 bytes
  std::optional<uint32_t> TotalSize, OffsetEXE, CompressedSizeEXE, UncompressedSizeEXE, AdlerEXE, Offset0, Offset1;
  TBytes Trailer;  // bytes appended behind the offset table
};

// The fields as written, for tests that check what the setup program is told.
struct TLayout {
  uint32_t TotalSize, OffsetEXE, CompressedSizeEXE, UncompressedSizeEXE, AdlerEXE, Offset0, Offset1;
};

TBytes BuildDistribution(const TDistPlan& plan, TLayout* layout = nullptr);

// The 40-byte offset table for the given fields, with tableID (12 bytes) in place of the real
// identifier when given.
TBytes EncodeOffsetTable(const TLayout& layout, const TBytes* tableID = nullptr);
// The two identifiers, as the loader expects them.
TBytes OffsetTableIDBytes();
TBytes SetupDataIDBytes();

// A convenience: a payload with a header naming appName, for the given setup program.
TDistPlan SimpleDistribution(TBytes stub, TBytes setupProgram, const std::string& appName,
                             bool disablePrompt = false);

TBytes ReadFileBytes(const std::string& path);  // throws std::runtime_error
void WriteFileBytes(const std::string& path, const TBytes& data, bool executable = false);

}  // namespace writer
