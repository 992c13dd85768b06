// Portable: no platform calls.
//
// A text's bytes read as UTF-8: the one reader behind every place that shows a text
// (shown_text.h, dialog_text.h).
#pragma once

#include <cstddef>
#include <cstdint>

// One piece of a text: a character of sound UTF-8 (the shortest form, no surrogate, nothing
// beyond U+10FFFF), or one byte that is no part of such a character.
struct TTextUnit {
  enum TKind : uint8_t {
    Character,
    Stray,
    // A stray byte that begins a character which the text's end cuts short: every byte from
    // it to the end belongs to that character (a text cut at a byte count, inside one).
    CutByEnd,
  };
  TKind Kind;
  size_t Size;         // the bytes it takes: the character's 1 to 4, or 1
  uint32_t CodePoint;  // the character, or the stray byte's value
};

// The unit at P, which holds Left bytes (at least 1).
TTextUnit NextTextUnit(const char* P, size_t Left);

