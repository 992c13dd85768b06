// Portable: no platform calls.
#include "payload/pe_checksum.h"

#include <algorithm>

namespace {

// The carry folded back in until 16 bits hold the sum.
uint32_t Fold(uint64_t Sum) {
  while (Sum > 0xFFFF) Sum = (Sum & 0xFFFF) + (Sum >> 16);
  return static_cast<uint32_t>(Sum);
}

}  // namespace

void TPeChecksum::Add(const uint8_t* Bytes, size_t Count) {
  size_t i = 0;
  // A piece that begins at an odd position gives the high byte of the word begun before it.
  if (Count > 0 && Length % 2 == 1) Sum += uint64_t{Bytes[i++]} << 8;
  for (; i + 1 < Count; i += 2) Sum += Bytes[i] | uint32_t{Bytes[i + 1]} << 8;
  if (i < Count) Sum += Bytes[i];
  Length += Count;
}

uint32_t TPeChecksum::Value() const { return static_cast<uint32_t>(Fold(Sum) + Length); }

uint32_t PeChecksumOf(const uint8_t* File, size_t Size, uint32_t CheckSumAt) {
  TPeChecksum sum;
  const size_t field = std::min<size_t>(CheckSumAt, Size);
  sum.Add(File, field);
  const uint8_t zero[4] = {};
  const size_t covered = std::min<size_t>(sizeof zero, Size - field);
  sum.Add(zero, covered);
  sum.Add(File + field + covered, Size - field - covered);
  return sum.Value();
}
