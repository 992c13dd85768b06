// Portable: no platform calls.
#include "host/cmdline.h"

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
  int16_t n = ParamCountEx();
  if (n < 1) return false;
  TShortString sw("/");
  sw.Append(Name.view());
  for (int16_t i = 1; i <= n; ++i) {
    if (CompareNoCase(ParamStrEx(i).view(), sw.view()) == 0) return true;
  }
  return false;
}
