// The ways of writing the setup program that the benchmark holds against each other: the
// loader's own (a write sink over the POSIX host's channel, to its unit's boundaries) and the
// alternatives.
#pragma once

#include <cstddef>
#include <cstdint>
#include <set>
#include <string>

#include "host/posix/posix_host.h"
#include "runtime/file_channel.h"

namespace bench {

enum class TWritePath {
  Host,           // the loader as it is: a sink to the host's unit
  Sink,           // a sink to Unit bytes (1: each piece written as it comes, the host before)
  Gather,         // each piece copied into a buffer of Unit bytes, written when it is full
  Fallocate,      // the file's expected size reserved at its first write, then plain writes
  FallocateHost,  // reserved, then the loader's own writes
};

struct TWriteWay {
  TWritePath Path;
  uint32_t Unit;
  const char* Name;
};
extern const TWriteWay WritePaths[8];

// The POSIX host's channels with their writes taken the given way; Reserve is what a reservation
// asks for. One file at a time is gathered.
class TWritePathFiles : public TPosixFiles {
 public:
  TWritePathFiles(const TWriteWay& Chosen, uint64_t Reserve);
  ~TWritePathFiles();
  TWritePathFiles(const TWritePathFiles&) = delete;
  TWritePathFiles& operator=(const TWritePathFiles&) = delete;

  TIoError Write(TFileHandle Handle, const void* Buffer, uint32_t Count, uint32_t& Put) override;
  TIoError Close(TFileHandle Handle) override;

  const TWriteWay Way;

 private:
  uint64_t ExpectedSize;
  std::set<int> Reserved;
  uint8_t* Gathered = nullptr;  // Unit bytes, page-aligned, for Gather
  uint32_t GatheredBytes = 0;
};

// The POSIX host, whose new output files are written the given way.
class TWritePathHost : public TPosixHost {
 public:
  TWritePathHost(const TWriteWay& Chosen, uint64_t Reserve);

  // A channel that writes the new file Path (made or emptied), with the way's unit.
  TFileChannel CreateOutput(const std::string& Path);

 private:
  TWritePathFiles Outputs;
};

}  // namespace bench
