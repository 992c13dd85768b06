// Portable: no platform calls.
#include "payload/counted_str.h"

#include <cstring>

#include "runtime/memory.h"
#include "payload/format.h"

namespace {
// The length in front and the NUL behind.
constexpr uint32_t CountedStrOverhead = 5;
}

void NewCountedStr(TCountedStr& Ref, const void* Source, uint32_t Len) {
  DisposeCountedStr(Ref);
  auto* block = static_cast<uint8_t*>(AllocBlock(Len + CountedStrOverhead));
  PutLE32(block, Len);
  if (Len > 0) std::memcpy(block + 4, Source, Len);
  block[4 + Len] = '\0';
  Ref = reinterpret_cast<char*>(block + 4);
}

void DisposeCountedStr(TCountedStr& Ref) {
  if (Ref == nullptr) return;
  uint8_t* block = reinterpret_cast<uint8_t*>(Ref) - 4;
  FreeBlock(block, GetLE32(block) + CountedStrOverhead);
  Ref = nullptr;
}

uint32_t CountedStrLength(const TCountedStr Ref) {
  return Ref == nullptr ? 0 : GetLE32(reinterpret_cast<const uint8_t*>(Ref) - 4);
}
