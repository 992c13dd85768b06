// Portable: no platform calls.
//
// What a program is started with: its items in order, each either one argument, whole, or a text
// already in the form of a command line (a command tail, passed on as it stands). A platform with
// an argument vector makes each item one element of it; a platform whose command line is one
// text joins them, the program's path first (host/win32/win32_command_line.h). Joined with one
// blank between neighbours they hold at most 255 characters: an item that would not fit whole is
// refused, never cut.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "runtime/short_string.h"

enum class TArgForm : uint8_t {
  Argument,     // one argument, whole
  CommandText,  // command-line text as it stands: any number of arguments, quotes and all
};

class TArgList {
 public:
  // The most items there can be: 255 characters hold at most 256 empty items and their blanks.
  static constexpr int MaxItems = static_cast<int>(TShortString::Capacity) + 1;

  TArgList() = default;
  TArgList(const TArgList&) = delete;
  TArgList& operator=(const TArgList&) = delete;

  // Appends Item behind the others; false, appending nothing, when the joined text would then
  // exceed 255 characters or Item holds a NUL.
  bool Add(std::string_view Item, TArgForm Form = TArgForm::Argument);

  int Count() const { return Items; }
  // Item Index (from 0), NUL-terminated.
  const char* Item(int Index) const { return Store + Start[Index]; }
  TArgForm Form(int Index) const { return Forms[Index]; }
  // The items with one blank between neighbours.
  TShortString Joined() const;

 private:
  // The items back to back, each with its NUL: as many bytes as the joined text and its NUL.
  char Store[CTextBufferSize] = {};
  uint16_t Start[MaxItems] = {};
  TArgForm Forms[MaxItems] = {};
  int Items = 0;
  size_t Used = 0;
};
