// Portable: no platform calls.
//
// Counted strings: a heap text laid out as a 32-bit length, the text's bytes and a NUL. A
// reference points at the first text byte, so it serves directly as NUL-terminated text; null
// is the empty state.
#pragma once

#include <cstdint>

using TCountedStr = char*;

// Disposes of what Ref holds, then makes a counted string of Len bytes from Source. Raises
// EOutOfMemory, leaving Ref null.
void NewCountedStr(TCountedStr& Ref, const void* Source, uint32_t Len);
// Releases the string if Ref is not null and sets Ref to null.
void DisposeCountedStr(TCountedStr& Ref);
// The stored length; 0 for null.
uint32_t CountedStrLength(const TCountedStr Ref);
