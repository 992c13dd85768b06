// Portable: no platform calls.
//
// Short strings: a text of at most 255 characters held inline with its length. Paths,
// parameters, command lines and exception messages live in these, and every operation that
// builds one cuts it at 255 characters instead of failing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <type_traits>

class TShortString {
 public:
  static constexpr size_t Capacity = 255;

  TShortString() = default;
  TShortString(std::string_view Text) { Append(Text); }
  // Any text that reads as a string_view (a literal, a NUL-terminated text, a std::string).
  template <class T, class = std::enable_if_t<std::is_convertible_v<const T&, std::string_view> &&
                                               !std::is_same_v<T, std::string_view>>>
  TShortString(const T& Text) : TShortString(std::string_view(Text)) {}

  size_t size() const { return Len; }
  bool empty() const { return Len == 0; }
  const char* data() const { return Chars; }
  std::string_view view() const { return {Chars, Len}; }
  char operator[](size_t Index) const { return Chars[Index]; }
  unsigned char Byte(size_t Index) const { return static_cast<unsigned char>(Chars[Index]); }

  // Appends as much of Text as fits; the rest is dropped silently.
  TShortString& Append(std::string_view Text);
  TShortString& Append(char C);

  friend bool operator==(const TShortString& A, const TShortString& B) { return A.view() == B.view(); }

 private:
  uint8_t Len = 0;
  char Chars[Capacity] = {};
};

// Size of a buffer that holds any short string as NUL-terminated text.
constexpr size_t CTextBufferSize = TShortString::Capacity + 1;

// Copies S into Buffer (at least CTextBufferSize bytes) with a NUL behind it; returns Buffer.
char* ToCText(const TShortString& S, char* Buffer);
// The text at P up to its NUL, cut at 255 characters.
TShortString FromCText(const char* P);

// 0 when equal. Only the bytes a to z fold to A to Z; over the common length the first pair of
// bytes that differs after folding decides (unsigned), else the shorter text is the smaller.
int CompareNoCase(std::string_view A, std::string_view B);
