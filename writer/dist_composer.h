// Composes a distribution file front to back into a sink, and keeps what the offset table
// records of it: where each region begins, and the setup program's sizes and checksum. distpack
// build writes through it from files, the test fixtures' writer in memory. Not part of the stub.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "inflate/adler32.h"
#include "payload/format.h"
#include "writer/zlib_stream.h"

namespace writer {

// Value as the 32 bits every position and size of the formats has; throws std::runtime_error
// naming What when it does not fit.
uint32_t Fit32(uint64_t Value, const char* What);

class TDistComposer {
 public:
  explicit TDistComposer(TSink Sink);
  ~TDistComposer();
  TDistComposer(const TDistComposer&) = delete;
  TDistComposer& operator=(const TDistComposer&) = delete;

  uint64_t Position() const { return Pos; }

  // Bytes as they are: the stub, the file data, the setup data's blocks.
  void Write(const uint8_t* Data, size_t Size);
  void Write(const TBytes& Data) { Write(Data.data(), Data.size()); }

  // Each region begins at the current position; the regions may come in any order.
  void BeginFileData();
  // The setup program: what AddSetupProgram is given is deflated at Level into one zlib stream,
  // which EndSetupProgram ends. Throws std::runtime_error for a bad level.
  void BeginSetupProgram(int Level);
  void AddSetupProgram(const uint8_t* Data, size_t Size);
  void EndSetupProgram();
  // Or a stream made elsewhere, standing for Program (whose size and checksum the table
  // records).
  void WriteSetupStream(const TBytes& Stream, const TBytes& Program);
  // SetupDataID, or the Size bytes at ID in its place; the blocks follow through Write.
  void BeginSetupData(const uint8_t* ID = SetupDataID, size_t Size = SetupDataIDSize);

  // The offset table for what was written, with TotalSize counting a table written at the
  // current position. Throws std::runtime_error when a position or size does not fit 32 bits.
  TOffsetTable Table() const;
  // Writes Table (Table(), or a copy with a field damaged) as 40 bytes.
  void WriteOffsetTable(const TOffsetTable& Table);

 private:
  TSink Sink;
  uint64_t Pos = 0;
  uint64_t FileDataAt = 0, ProgramAt = 0, SetupDataAt = 0;
  uint64_t StreamSize = 0, ProgramSize = 0;
  uint32_t ProgramAdler = 1;
  std::unique_ptr<TDeflater> Deflater;  // while the setup program is being written
  TAdler32 Adler;
};

}  // namespace writer
