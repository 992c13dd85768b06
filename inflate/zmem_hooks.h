// Portable: no platform calls.
//
// zlib's memory hooks. Every block zlib asks for comes from the blocks for zlib
// (runtime/memory.h) and is recorded in AllocList until zlib gives it back; nothing is ever
// raised into zlib.
#pragma once

#include <cstdint>

#include "zlib.h"

// The addresses handed out and not yet taken back, in the order of allocation; exactly
// AllocCount entries, and no array at all when AllocCount is 0.
extern void** AllocList;
extern uint16_t AllocCount;

// A block of Items x Size bytes (not cleared), or null when memory or the list cannot grow.
voidpf ZAllocHook(voidpf Opaque, uInt Items, uInt Size);
// Frees a block that ZAllocHook handed out; an unknown address is ignored.
void ZFreeHook(voidpf Opaque, voidpf Address);

// Sets every field of Stream to zero and installs the two hooks.
void InitZStream(z_stream& Stream);

// Raises EOutOfMemory for Z_MEM_ERROR; otherwise returns Code unchanged.
int CheckZMemError(int Code);
