// Portable: no platform calls.
//
// The Adler-32 that every format here uses: RFC 1950's checksum as zlib computes it, always
// started from 1.
#pragma once

#include <cstddef>
#include <cstdint>

#include "zlib.h"

// A running Adler-32 over pieces of any size (zlib's adler32_z takes a size_t).
class TAdler32 {
 public:
  void Update(const void* Data, size_t Size) {
    // zlib answers 1 for a null buffer whatever the sum so far: an empty piece changes nothing.
    if (Size == 0) return;
    Sum = static_cast<uint32_t>(adler32_z(Sum, static_cast<const Bytef*>(Data), Size));
  }
  uint32_t Value() const { return Sum; }

 private:
  uint32_t Sum = 1;
};

inline uint32_t Adler32Of(const void* Data, size_t Size) {
  TAdler32 adler;
  adler.Update(Data, Size);
  return adler.Value();
}
