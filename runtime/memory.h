// Portable: no platform calls.
//
// Blocks of memory: the buffers of our own, and the blocks zlib asks for, taken from the C heap
// or from a source a test puts in its place (the scripted host's, which counts them and fails
// the ones it is told to).
#pragma once

#include <cstddef>
#include <cstdint>

// Where a block is for: our own buffers, or zlib's state and window.
enum class TMemoryPool : uint8_t { Buffers, Zlib };

// Hands out blocks, or null when memory is exhausted; never raises.
class TMemorySource {
 public:
  virtual void* Take(TMemoryPool Pool, size_t Size) = 0;
  virtual void Give(TMemoryPool Pool, void* P) = 0;

 protected:
  ~TMemorySource() = default;
};

// Puts Source (null: the C heap) in place of the one in use, which is returned.
TMemorySource* SetMemorySource(TMemorySource* Source);

// Size bytes, contents undefined; null for 0. Raises EOutOfMemory when memory is exhausted.
void* AllocBlock(uint32_t Size);
// Releases a block from AllocBlock or ResizeBlock; Size 0 or null does nothing.
void FreeBlock(void* P, uint32_t Size);
// A new block of NewSize bytes (null for 0) holding the first min(OldSize, NewSize) bytes of P,
// zeros behind; P is released unless OldSize is 0. On EOutOfMemory P is left as it was.
void* ResizeBlock(void* P, uint32_t OldSize, uint32_t NewSize);

// A block for zlib, or null without raising.
void* AllocZlibBlock(uint32_t Size);
void FreeZlibBlock(void* P);
