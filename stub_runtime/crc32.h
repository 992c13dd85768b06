// Portable: no platform calls.
//
// The CRC-32 of zlib's gzip streams (RFC 1952: the reflected polynomial 0xEDB88320, started
// from and ended with all ones), one bit at a time: no tables. The stub never reads a gzip
// stream, but zlib's inflate refers to crc32 for one; this gives it zlib's exact results at a
// few hundred bytes instead of the 13 KB of zlib's tables.
#pragma once

#include <stddef.h>
#include <stdint.h>

// Crc is the CRC-32 of the bytes before (0 before any), as zlib's crc32 takes and returns it.
inline uint32_t Crc32Update(uint32_t Crc, const uint8_t* Data, size_t Size) {
  Crc = ~Crc;
  for (size_t i = 0; i < Size; ++i) {
    Crc ^= Data[i];
    for (int bit = 0; bit < 8; ++bit) Crc = (Crc >> 1) ^ (0xEDB88320u & (0u - (Crc & 1u)));
  }
  return ~Crc;
}
