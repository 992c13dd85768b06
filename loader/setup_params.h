// Portable: no platform calls.
//
// The setup program's parameters, item by item, as the start hands them over: a platform with
// an argument vector passes each item as one element of it, a platform with one command line
// joins them with one blank between neighbours. Joined so, they hold at most 255 characters:
// an item that would not fit whole is refused, never cut.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "runtime/short_string.h"

class TSetupParams {
 public:
  // The most items there can be: 255 characters hold at most 256 empty items and their blanks.
  static constexpr int MaxItems = static_cast<int>(TShortString::Capacity) + 1;

  TSetupParams() = default;
  TSetupParams(const TSetupParams&) = delete;
  TSetupParams& operator=(const TSetupParams&) = delete;

  // Appends Item behind the others; false, appending nothing, when the joined text would then
  // exceed 255 characters or Item holds a NUL.
  bool Add(std::string_view Item);

  int Count() const { return Items; }
  // Item Index (from 0), NUL-terminated.
  const char* Item(int Index) const { return Store + Start[Index]; }
  // The items with one blank between neighbours.
  TShortString Joined() const;

 private:
  // The items back to back, each with its NUL: as many bytes as the joined text and its NUL.
  char Store[CTextBufferSize] = {};
  uint16_t Start[MaxItems] = {};
  int Items = 0;
  size_t Used = 0;
};
