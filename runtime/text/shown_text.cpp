// Portable: no platform calls.
#include "runtime/text/shown_text.h"

#include <cstdint>
#include <cstring>

#include "runtime/text/steering.h"
#include "runtime/text/utf8.h"

namespace {

// The longest shown form of one unit: a surrogate pair, "\ud83d\ude00".
constexpr size_t UnitShownMax = 12;

constexpr char Hex[] = "0123456789abcdef";

size_t PutHexEscape(uint32_t value, char* out) {
  out[0] = '\\';
  out[1] = 'x';
  out[2] = Hex[value >> 4 & 15];
  out[3] = Hex[value & 15];
  return 4;
}

size_t PutJsonEscape16(uint32_t unit, char* out) {
  out[0] = '\\';
  out[1] = 'u';
  for (int i = 0; i < 4; ++i) out[2 + i] = Hex[unit >> (12 - 4 * i) & 15];
  return 6;
}

// The escape a JSON reader reads back as the character: the short forms JSON has for five
// controls, else its UTF-16 code units.
size_t PutJsonEscape(uint32_t cp, char* out) {
  char shortForm = 0;
  switch (cp) {
    case '\b': shortForm = 'b'; break;
    case '\t': shortForm = 't'; break;
    case '\n': shortForm = 'n'; break;
    case '\f': shortForm = 'f'; break;
    case '\r': shortForm = 'r'; break;
    default: break;
  }
  if (shortForm != 0) {
    out[0] = '\\';
    out[1] = shortForm;
    return 2;
  }
  if (cp < 0x10000) return PutJsonEscape16(cp, out);
  cp -= 0x10000;
  PutJsonEscape16(0xD800 + (cp >> 10), out);
  return 6 + PutJsonEscape16(0xDC00 + (cp & 0x3FF), out + 6);
}

// The shown form of the unit at p (left bytes, at least 1) into out; taken gets the bytes of
// the text it stands for.
size_t ShowUnit(TTextPolicy policy, const char* p, size_t left, size_t& taken, char* out) {
  const auto byte = static_cast<unsigned char>(p[0]);
  // The two policies that read bytes, not UTF-8.
  if (policy == TTextPolicy::WindowsBoxAnsi) {
    taken = 1;
    out[0] = byte < 0x20 || byte == 0x7F ? '?' : p[0];
    return 1;
  }
  if (policy == TTextPolicy::Diagnostic) {
    taken = 1;
    if (byte < 0x20 || byte >= 0x7F || byte == '"' || byte == '\\') return PutHexEscape(byte, out);
    out[0] = p[0];
    return 1;
  }

  const TTextUnit unit = NextTextUnit(p, left);
  taken = unit.Size;
  if (unit.Kind == TTextUnit::Character) {
    if (SteersText(unit.CodePoint)) {
      if (policy == TTextPolicy::Json) return PutJsonEscape(unit.CodePoint, out);
      out[0] = '?';
      return 1;
    }
    if (policy == TTextPolicy::Json && (byte == '"' || byte == '\\')) {
      out[0] = '\\';
      out[1] = p[0];
      return 2;
    }
    std::memcpy(out, p, unit.Size);
    return unit.Size;
  }

  // A stray byte, or the first of a character that the text's end cut short.
  switch (policy) {
    case TTextPolicy::Terminal:
      out[0] = byte >= 0xA0 ? p[0] : '?';
      return 1;
    case TTextPolicy::WindowsBox:
      if (unit.Kind == TTextUnit::CutByEnd) {
        taken = left;
        return 0;
      }
      out[0] = p[0];
      return 1;
    case TTextPolicy::Json:
      // U+DC80 to U+DCFF alone: half of a pair that never is one.
      return PutJsonEscape16(0xDC00 | byte, out);
    case TTextPolicy::Dialog:
    case TTextPolicy::WindowsBoxAnsi:
    case TTextPolicy::Diagnostic:
      break;
  }
  out[0] = '?';
  return 1;
}

}  // namespace

size_t PutShown(TTextPolicy policy, char* to, size_t room, const char* text, size_t left, size_t* taken) {
  const char* start = text;
  size_t put = 0;
  char shown[UnitShownMax];
  while (left > 0) {
    size_t took = 0;
    const size_t size = ShowUnit(policy, text, left, took, shown);
    if (put + size > room) break;
    std::memcpy(to + put, shown, size);
    put += size;
    text += took;
    left -= took;
  }
  if (taken != nullptr) *taken = static_cast<size_t>(text - start);
  return put;
}

size_t ShownGrowth(TTextPolicy policy) {
  switch (policy) {
    case TTextPolicy::Json: return 6;  // a stray byte or a C0 control as \uXXXX
    case TTextPolicy::Diagnostic: return 4;
    case TTextPolicy::Terminal:
    case TTextPolicy::Dialog:
    case TTextPolicy::WindowsBox:
    case TTextPolicy::WindowsBoxAnsi: break;
  }
  return 1;
}

size_t AppendShown(TTextPolicy policy, char* to, size_t used, size_t room, const char* text) {
  used += PutShown(policy, to + used, room - used, text, std::strlen(text));
  to[used] = '\0';
  return used;
}
