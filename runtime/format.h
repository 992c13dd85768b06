// Portable: no platform calls.
//
// The formatter of messages, prompts and command lines: "%s" puts a text, "%d" a signed
// 32-bit integer in decimal (a "-" in front of a negative value, no width or grouping); every
// other character is copied. Output past the limit is dropped silently.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string_view>

#include "runtime/short_string.h"

struct TFormatArg {
  TFormatArg(const TShortString& S) : IsText(true), Text(S.view()) {}
  // A NUL-terminated text: a NUL inside it ends what is put.
  TFormatArg(const char* S) : IsText(true), Text(S) {}
  TFormatArg(int32_t V) : IsText(false), Value(V) {}

  bool IsText;
  std::string_view Text;
  int32_t Value = 0;
};

// Writes at most Limit characters and then a NUL into Buffer (Limit + 1 bytes); returns Buffer.
char* FormatBounded(char* Buffer, size_t Limit, const char* Format, std::initializer_list<TFormatArg> Args);
// The same, as a short string cut at 255 characters.
TShortString FormatShort(const char* Format, std::initializer_list<TFormatArg> Args);
