// Portable: no platform calls.
//
// The optional header's CheckSum as the system computes it: the file's bytes as 16-bit
// little-endian words (a last odd byte with a zero behind it) added up with the carry folded
// back in, then the file's length added. The CheckSum field's own four bytes count as zero, so
// that a writer sums the file with the field zero and puts the result in afterwards.
#pragma once

#include <cstddef>
#include <cstdint>

class TPeChecksum {
 public:
  // The next Count bytes of the file, in order; they may be handed over in pieces of any size.
  void Add(const uint8_t* Bytes, size_t Count);
  // The checksum of the Length bytes added so far (Length counts them).
  uint32_t Value() const;

 private:
  // The words' sum without the carry folded back in: that is the same once folded, and 64 bits
  // hold the sum of any file a 32-bit length counts.
  uint64_t Sum = 0;
  uint64_t Length = 0;
};

// The checksum of a whole file in memory whose CheckSum field stands at CheckSumAt.
uint32_t PeChecksumOf(const uint8_t* File, size_t Size, uint32_t CheckSumAt);
