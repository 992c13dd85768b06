// Portable: no platform calls.
#include "loader/cmdline.h"

#include <cstdint>

#include "host/host.h"

namespace {

// The collection area of one scan; a parameter is cut to 255 characters only afterwards.
constexpr size_t CollectionAreaSize = 4096;

bool IsDelimiter(unsigned char b) { return b >= 0x01 && b <= 0x20; }

unsigned char At(const char* p) { return static_cast<unsigned char>(*p); }

}  // namespace

TShortString GetCmdTail() {
  TShortString raw = Host().RawCommandTail();
  size_t i = 0;
  while (i < raw.size() && (raw[i] == '\t' || raw[i] == ' ')) ++i;
  return TShortString(raw.view().substr(i));
}

const char* ScanParam(const char* P, TShortString& Param) {
  for (;;) {
    if (IsDelimiter(At(P))) {
      ++P;
    } else if (P[0] == '"' && P[1] == '"') {
      P += 2;
    } else {
      break;
    }
  }

  char area[CollectionAreaSize];
  size_t taken = 0;
  while (At(P) > 0x20 && taken < CollectionAreaSize) {
    if (*P == '"') {
      ++P;
      while (*P != '\0' && *P != '"' && taken < CollectionAreaSize) area[taken++] = *P++;
      if (*P == '"') ++P;
    } else {
      area[taken++] = *P++;
    }
  }
  Param = TShortString(std::string_view(area, taken));
  return P;
}

int16_t ParamCountEx() {
  int elements = Host().ParamElementCount();
  if (elements >= 0) return static_cast<int16_t>(elements < INT16_MAX ? elements : INT16_MAX);
  char text[CTextBufferSize];
  const char* p = ToCText(GetCmdTail(), text);
  int16_t count = 0;
  for (;;) {
    TShortString s;
    p = ScanParam(p, s);
    if (s.empty()) return count;
    ++count;
  }
}

TShortString ParamStrEx(int16_t Index) {
  if (Index == 0) return Host().OwnModulePath();
  int elements = Host().ParamElementCount();
  if (elements >= 0) return Index >= 1 && Index <= elements ? TShortString(Host().ParamElement(Index)) : TShortString();
  char text[CTextBufferSize];
  const char* p = ToCText(GetCmdTail(), text);
  for (;;) {
    TShortString r;
    p = ScanParam(p, r);
    if (Index == 1 || r.empty()) return r;
    --Index;
  }
}

bool SwitchPresent(const TShortString& Name) {
  TShortString sw("/");
  sw.Append(Name.view());
  // An element is compared whole: one that a cut would make equal is not the switch.
  int elements = Host().ParamElementCount();
  for (int i = 1; i <= elements; ++i) {
    if (CompareNoCase(Host().ParamElement(i), sw.view()) == 0) return true;
  }
  if (elements >= 0) return false;
  int16_t n = ParamCountEx();
  for (int16_t i = 1; i <= n; ++i) {
    if (CompareNoCase(ParamStrEx(i).view(), sw.view()) == 0) return true;
  }
  return false;
}
