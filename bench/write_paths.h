// The ways of writing the setup program that the benchmark holds against each other: the POSIX
// host's own (the unaligned tail of each write carried to the next one) and the alternatives.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <set>

#include "host/host.h"
#include "host/posix/posix_aligned_writer.h"
#include "host/posix/posix_host.h"

namespace bench {

enum class TWritePath {
  Host,           // the host as it is
  Plain,          // one write of each piece as it comes (the host before)
  Carry,          // the host's carry, to boundaries of Unit bytes
  Gather,         // each piece copied into a buffer of Unit bytes, written when it is full
  Fallocate,      // the file's expected size reserved at its first write, then plain writes
  FallocateHost,  // reserved, then the host's own writes
};

struct TWriteWay {
  TWritePath Path;
  size_t Unit;
  const char* Name;
};
extern const TWriteWay WritePaths[8];

// The POSIX host with its writes taken the given way; Reserve is what a reservation asks for.
// One file at a time is gathered.
class TWritePathHost : public TPosixHost {
 public:
  TWritePathHost(const TWriteWay& Chosen, uint64_t Reserve);

  int WriteFile(TFileHandle Handle, const void* Buffer, uint32_t Count, uint32_t& Put) override;
  int CloseFile(TFileHandle Handle) override;

 private:
  int PlainWrite(int Fd, const void* Buffer, uint32_t Count, uint32_t& Put);

  TWriteWay Way;
  uint64_t ExpectedSize;
  std::set<int> Reserved;
  std::map<int, std::unique_ptr<TAlignedWriter>> Carries;
  struct TFree {
    void operator()(uint8_t* P) const;
  };
  std::unique_ptr<uint8_t, TFree> Gathered;
  size_t GatheredBytes = 0;
};

}  // namespace bench
