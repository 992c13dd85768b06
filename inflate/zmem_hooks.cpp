// Portable: no platform calls.
#include "inflate/zmem_hooks.h"

#include <cstring>

#include "runtime/memory.h"
#include "runtime/exceptions.h"

void** AllocList = nullptr;
uint16_t AllocCount = 0;

namespace {
constexpr uint32_t EntrySize = sizeof(void*);
}

voidpf ZAllocHook(voidpf /*Opaque*/, uInt Items, uInt Size) {
  // The product is taken in 32 bits, as the block service counts.
  uint32_t bytes = static_cast<uint32_t>(Items) * static_cast<uint32_t>(Size);
  void* block = AllocZlibBlock(bytes);
  if (block == nullptr) return nullptr;
  if (AllocCount == 0xFFFF) {
    FreeZlibBlock(block);
    return nullptr;
  }
  try {
    AllocList = static_cast<void**>(ResizeBlock(AllocList, AllocCount * EntrySize, (AllocCount + 1) * EntrySize));
  } catch (...) {
    // Nothing may be raised into zlib, whatever the heap raised: the block goes back and zlib
    // sees null.
    FreeZlibBlock(block);
    return nullptr;
  }
  AllocList[AllocCount] = block;
  ++AllocCount;
  return block;
}

void ZFreeHook(voidpf /*Opaque*/, voidpf Address) {
  uint16_t i = 0;
  while (i < AllocCount && AllocList[i] != Address) ++i;
  if (i == AllocCount) return;  // not ours: not freed
  FreeZlibBlock(Address);
  std::memmove(AllocList + i, AllocList + i + 1, (AllocCount - i - 1) * EntrySize);
  try {
    AllocList = static_cast<void**>(ResizeBlock(AllocList, AllocCount * EntrySize, (AllocCount - 1) * EntrySize));
  } catch (...) {
    // The block itself is already free; keeping the larger array is harmless, and nothing may
    // be raised into zlib.
  }
  --AllocCount;
}

void InitZStream(z_stream& Stream) {
  std::memset(&Stream, 0, sizeof Stream);
  Stream.zalloc = ZAllocHook;
  Stream.zfree = ZFreeHook;
}

int CheckZMemError(int Code) {
  if (Code == Z_MEM_ERROR) RaiseOutOfMemory();
  return Code;
}
