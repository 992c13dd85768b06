// Portable: no platform calls.
#include "host/memory.h"

#include <cstring>

#include "host/host.h"
#include "runtime/exceptions.h"

void* AllocBlock(uint32_t Size) {
  if (Size == 0) return nullptr;
  void* p = Host().AllocHeap(Size);
  if (p == nullptr) RaiseOutOfMemory();
  return p;
}

void FreeBlock(void* P, uint32_t Size) {
  if (P == nullptr || Size == 0) return;
  Host().FreeHeap(P);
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

void* AllocGlobalBlock(uint32_t Size) { return Host().AllocGlobal(Size == 0 ? 1 : Size); }

void FreeGlobalBlock(void* P) {
  if (P != nullptr) Host().FreeGlobal(P);
}
