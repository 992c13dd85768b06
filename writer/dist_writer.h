// The test fixtures' writer: composes a whole distribution file in memory from its parts, with
// every field and checksum computed, each of which a caller may override, so that a test can
// damage exactly one thing. It writes through the same composer as distpack build. Not part of
// the stub.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "payload/format.h"
#include "writer/zlib_stream.h"

namespace writer {

uint32_t Adler32(const TBytes& Data);

// One data block. Every header field is computed unless overridden.
struct TBlockPlan {
  TBytes Content;
  bool Stored = false;
  int Level = 9;
  std::optional<TBytes> Stream;  // the bytes behind the header, in place of the computed ones
  std::optional<uint32_t> HeaderAdler, CompressedSize, UncompressedSize, DataAdler;
};
// Throws std::runtime_error when a size does not fit 32 bits.
TBytes EncodeDataBlock(const TBlockPlan& Plan);

// The serialised setup header: six strings, then the fixed part (38 bytes unless overridden).
struct THeaderPlan {
  std::string Strings[SetupHeaderStringCount];  // Strings[0] is AppName
  bool DisableStartupPrompt = false;
  std::optional<TBytes> Fixed;  // the whole fixed part, in place of 38 bytes with the bit
};
TBytes EncodeSetupHeader(const THeaderPlan& Plan);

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

// The file, and in Table (when given) the offset table as written, for tests that check what
// the setup program is told.
TBytes BuildDistribution(const TDistPlan& Plan, TOffsetTable* Table = nullptr);

// A convenience: a payload with a header naming AppName, for the given setup program.
TDistPlan SimpleDistribution(TBytes Stub, TBytes SetupProgram, const std::string& AppName,
                             bool DisablePrompt = false);

TBytes ReadFileBytes(const std::string& Path);  // throws std::runtime_error
void WriteFileBytes(const std::string& Path, const TBytes& Data, bool Executable = false);

}  // namespace writer
