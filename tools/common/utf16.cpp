#include "tools/common/utf16.h"

#include "runtime/text/utf8.h"

namespace text16 {

namespace {

constexpr char32_t FirstSupplementary = 0x10000;
constexpr char16_t HighSurrogates = 0xD800, LowSurrogates = 0xDC00, SurrogatesEnd = 0xE000;

bool IsHigh(char16_t c) { return c >= HighSurrogates && c < LowSurrogates; }
bool IsLow(char16_t c) { return c >= LowSurrogates && c < SurrogatesEnd; }

void PutUtf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < FirstSupplementary) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

}  // namespace

bool Utf8ToUtf16(std::string_view Text, std::u16string& Out) {
  std::u16string out;
  out.reserve(Text.size());
  for (size_t at = 0; at < Text.size();) {
    // The one UTF-8 reader of the shown text: what it calls a character is sound UTF-8.
    const TTextUnit unit = NextTextUnit(Text.data() + at, Text.size() - at);
    if (unit.Kind != TTextUnit::Character) return false;
    const char32_t c = unit.CodePoint;
    if (c < FirstSupplementary) {
      out += static_cast<char16_t>(c);
    } else {
      out += static_cast<char16_t>(HighSurrogates + ((c - FirstSupplementary) >> 10));
      out += static_cast<char16_t>(LowSurrogates + ((c - FirstSupplementary) & 0x3FF));
    }
    at += unit.Size;
  }
  Out = std::move(out);
  return true;
}

bool Utf16ToUtf8(std::u16string_view Text, std::string& Out) {
  std::string out;
  out.reserve(Text.size());
  for (size_t i = 0; i < Text.size(); ++i) {
    const char16_t c = Text[i];
    if (IsLow(c)) return false;
    if (!IsHigh(c)) {
      PutUtf8(out, c);
      continue;
    }
    if (i + 1 == Text.size() || !IsLow(Text[i + 1])) return false;
    PutUtf8(out, FirstSupplementary + ((char32_t{c} - HighSurrogates) << 10) + (Text[i + 1] - LowSurrogates));
    ++i;
  }
  Out = std::move(out);
  return true;
}

}  // namespace text16
