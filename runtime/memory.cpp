// Portable: no platform calls.
#include "runtime/memory.h"

#include <cstdlib>
#include <cstring>

#include "runtime/exceptions.h"

namespace {

TMemorySource* Source = nullptr;

void* Take(TMemoryPool pool, size_t size) { return Source != nullptr ? Source->Take(pool, size) : std::malloc(size); }

void Give(TMemoryPool pool, void* p) {
  if (Source != nullptr) {
    Source->Give(pool, p);
  } else {
    std::free(p);
  }
}

}  // namespace

TMemorySource* SetMemorySource(TMemorySource* Installed) {
  TMemorySource* previous = Source;
  Source = Installed;
  return previous;
}

void* AllocBlock(uint32_t Size) {
  if (Size == 0) return nullptr;
  void* p = Take(TMemoryPool::Buffers, Size);
  if (p == nullptr) RaiseOutOfMemory();
  return p;
}

void FreeBlock(void* P, uint32_t Size) {
  if (P == nullptr || Size == 0) return;
  Give(TMemoryPool::Buffers, P);
}

void* ResizeBlock(void* P, uint32_t OldSize, uint32_t NewSize) {
  void* fresh = AllocBlock(NewSize);
  if (fresh != nullptr) {
    uint32_t keep = OldSize < NewSize ? OldSize : NewSize;
    if (keep > 0) std::memcpy(fresh, P, keep);
    if (NewSize > keep) std::memset(static_cast<char*>(fresh) + keep, 0, NewSize - keep);
  }
  if (OldSize != 0) FreeBlock(P, OldSize);
  return fresh;
}

void* AllocZlibBlock(uint32_t Size) { return Take(TMemoryPool::Zlib, Size == 0 ? 1 : Size); }

void FreeZlibBlock(void* P) {
  if (P != nullptr) Give(TMemoryPool::Zlib, P);
}
