// Portable: no platform calls.
//
// Heap blocks for our own buffers and global memory for zlib's, both taken from the host.
#pragma once

#include <cstdint>

// Size bytes, contents undefined; nil for 0. Raises EOutOfMemory when memory is exhausted.
void* AllocBlock(uint32_t Size);
// Releases a block from AllocBlock or ResizeBlock; Size 0 or nil does nothing.
void FreeBlock(void* P, uint32_t Size);
// A new block of NewSize bytes (nil for 0) holding the first min(OldSize, NewSize) bytes of P,
// zeros behind; P is released unless OldSize is 0. On EOutOfMemory P is left as it was.
void* ResizeBlock(void* P, uint32_t OldSize, uint32_t NewSize);

// A block of global memory, or nil without raising.
void* AllocGlobalBlock(uint32_t Size);
void FreeGlobalBlock(void* P);
