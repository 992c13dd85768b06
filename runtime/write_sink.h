// Portable: no platform calls.
//
// Writes to a file channel in pieces that start and end on boundaries of the channel's unit
// (TFileChannel::WriteUnit, counted from the file's start), whatever the sizes it is given: what
// a piece holds short of the next boundary waits in a carry of one unit, and goes out once the
// next pieces fill it up. A piece that reaches from a boundary past the next one is written
// straight from where it lies, up to its last boundary; only what waits is copied. With a unit
// of 1 every piece is written straight through, and nothing is held.
//
// Why: a file system takes a write that starts or ends inside a page at a higher cost per byte
// than whole pages, and one that caches a file in folios as large as its writes are long and
// aligned (ext4) gains as much again from large aligned writes: 256 MiB in the inflater's
// 32,000-byte pieces as they come takes more than twice as long as in aligned 256 KiB writes.
// See bench/README.md.
//
// What the carry holds has been taken but is not in the file yet: Flush writes it, and a
// failure to place it is raised there, as the write would have raised it ("Disk full" for a full
// medium or the file-size limit). What is still carried when the sink goes is dropped.
#pragma once

#include <cstdint>

#include "runtime/file_channel.h"

class TWriteSink {
 public:
  // Over F, whose position is At. The carry is taken from the buffers' memory; when it cannot be
  // had, the sink writes every piece straight through.
  TWriteSink(TFileChannel& F, uint32_t At);
  ~TWriteSink();
  TWriteSink(const TWriteSink&) = delete;
  TWriteSink& operator=(const TWriteSink&) = delete;

  // Takes Count bytes, or raises what WriteExact raises; after a failure the sink is of no
  // further use.
  void Write(const void* Data, uint32_t Count);
  // Writes what the carry holds, or raises what WriteExact raises.
  void Flush();

  uint32_t Unit() const { return Step; }
  uint32_t Carried() const { return Held; }

 private:
  TFileChannel& Out;
  uint32_t Step;     // the unit
  uint64_t At;       // where the carry's first byte goes
  uint8_t* Carry = nullptr;
  uint32_t Held = 0;
};
