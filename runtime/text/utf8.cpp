// Portable: no platform calls.
#include "runtime/text/utf8.h"

TTextUnit NextTextUnit(const char* P, size_t Left) {
  auto p = reinterpret_cast<const unsigned char*>(P);
  const unsigned char lead = p[0];
  if (lead < 0x80) return {TTextUnit::Character, 1, lead};
  size_t size;
  // The range of the second byte; those of the others are 0x80 to 0xBF. The narrower ranges
  // leave out the overlong forms, the surrogates and what lies beyond U+10FFFF.
  unsigned char low = 0x80, high = 0xBF;
  uint32_t cp;
  if (lead >= 0xC2 && lead <= 0xDF) {
    size = 2;
    cp = lead & 0x1Fu;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    size = 3;
    cp = lead & 0x0Fu;
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    size = 4;
    cp = lead & 0x07u;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  } else {
    return {TTextUnit::Stray, 1, lead};
  }
  for (size_t i = 1; i < size; ++i) {
    if (i == Left) return {TTextUnit::CutByEnd, 1, lead};
    const unsigned char lo = i == 1 ? low : 0x80, hi = i == 1 ? high : 0xBF;
    if (p[i] < lo || p[i] > hi) return {TTextUnit::Stray, 1, lead};
    cp = (cp << 6) | (p[i] & 0x3Fu);
  }
  return {TTextUnit::Character, size, cp};
}

