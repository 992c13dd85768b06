/* The benchmark's reference: zlib's inflate in a plain loop, with nothing around it. */
#pragma once

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Inflates the zlib stream in the next Length bytes of descriptor Source into descriptor
   Dest, reading and writing Chunk bytes at a time. Returns NULL when the stream ended and every
   byte of its output was written, with the stream's Adler-32 in *Adler and the output's size
   in *Produced; otherwise what went wrong. */
const char* BareInflate(int Source, uint64_t Length, int Dest, size_t Chunk, uint32_t* Adler, uint64_t* Produced);

#ifdef __cplusplus
}
#endif
