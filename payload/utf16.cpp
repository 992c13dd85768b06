// Portable: no platform calls.
#include "payload/utf16.h"

#include <cstdint>

bool Utf8ToUtf16(std::string_view Text, std::u16string& Out) {
  Out.clear();
  Out.reserve(Text.size());
  for (size_t i = 0; i < Text.size();) {
    const uint8_t lead = static_cast<uint8_t>(Text[i]);
    uint32_t cp = 0;
    size_t length = 0;
    uint32_t least = 0;  // the smallest code point the length may carry: a smaller one is overlong
    if (lead < 0x80) {
      cp = lead, length = 1;
    } else if ((lead & 0xE0) == 0xC0) {
      cp = lead & 0x1F, length = 2, least = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
      cp = lead & 0x0F, length = 3, least = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
      cp = lead & 0x07, length = 4, least = 0x10000;
    } else {
      return false;
    }
    if (Text.size() - i < length) return false;
    for (size_t k = 1; k < length; ++k) {
      const uint8_t next = static_cast<uint8_t>(Text[i + k]);
      if ((next & 0xC0) != 0x80) return false;
      cp = cp << 6 | (next & 0x3F);
    }
    if (cp < least || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
    if (cp < 0x10000) {
      Out.push_back(static_cast<char16_t>(cp));
    } else {
      cp -= 0x10000;
      Out.push_back(static_cast<char16_t>(0xD800 | cp >> 10));
      Out.push_back(static_cast<char16_t>(0xDC00 | (cp & 0x3FF)));
    }
    i += length;
  }
  return true;
}

std::string Utf16ToUtf8(std::u16string_view Units) {
  std::string out;
  out.reserve(Units.size());
  for (size_t i = 0; i < Units.size(); ++i) {
    uint32_t cp = Units[i];
    if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < Units.size() && Units[i + 1] >= 0xDC00 && Units[i + 1] <= 0xDFFF) {
      cp = 0x10000 + ((cp - 0xD800) << 10 | (Units[i + 1] - 0xDC00));
      ++i;
    } else if (cp >= 0xD800 && cp <= 0xDFFF) {
      cp = 0xFFFD;
    }
    if (cp < 0x80) {
      out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
      out.push_back(static_cast<char>(0xC0 | cp >> 6));
      out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
      out.push_back(static_cast<char>(0xE0 | cp >> 12));
      out.push_back(static_cast<char>(0x80 | (cp >> 6 & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
      out.push_back(static_cast<char>(0xF0 | cp >> 18));
      out.push_back(static_cast<char>(0x80 | (cp >> 12 & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (cp >> 6 & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
  }
  return out;
}
