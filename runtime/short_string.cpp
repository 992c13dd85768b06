// Portable: no platform calls.
#include "runtime/short_string.h"

#include <cstring>

TShortString& TShortString::Append(std::string_view Text) {
  size_t room = Capacity - Len;
  size_t n = Text.size() < room ? Text.size() : room;
  std::memcpy(Chars + Len, Text.data(), n);
  Len = static_cast<uint8_t>(Len + n);
  return *this;
}

TShortString& TShortString::Append(char C) { return Append(std::string_view(&C, 1)); }

char* ToCText(const TShortString& S, char* Buffer) {
  std::memcpy(Buffer, S.data(), S.size());
  Buffer[S.size()] = '\0';
  return Buffer;
}

TShortString FromCText(const char* P) { return TShortString(std::string_view(P, strnlen(P, TShortString::Capacity))); }

namespace {
unsigned char FoldCase(char c) {
  auto b = static_cast<unsigned char>(c);
  return (b >= 'a' && b <= 'z') ? static_cast<unsigned char>(b - 0x20) : b;
}
}  // namespace

int CompareNoCase(std::string_view A, std::string_view B) {
  size_t common = A.size() < B.size() ? A.size() : B.size();
  for (size_t i = 0; i < common; ++i) {
    int d = FoldCase(A[i]) - FoldCase(B[i]);
    if (d != 0) return d;
  }
  return static_cast<int>(A.size()) - static_cast<int>(B.size());
}
