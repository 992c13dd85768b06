// Portable: no platform calls.
#include "loader/cmdline.h"

#include <cstdint>

#include "host/host.h"
#include "loader/abort.h"
#include "loader/crt_args.h"

namespace {

// The collection area of one scan; a parameter is cut to 255 characters only afterwards.
constexpr size_t CollectionAreaSize = 4096;

bool IsDelimiter(unsigned char b) { return b >= 0x01 && b <= 0x20; }

unsigned char At(const char* p) { return static_cast<unsigned char>(*p); }

// Calls Each with every parameter, in order, until it returns true; returns whether it did. A
// parameter handed over whole is given as it stands, one of a command tail as ScanParam gives it.
template <class TEach>
bool ForEachParam(TEach&& each) {
  for (int i = 0; i < Host().ParamTextCount(); ++i) {
    const TParamText given = Host().ParamText(i);
    if (given.Form == TParamForm::Whole) {
      if (each(given.Text)) return true;
      continue;
    }
    char text[CTextBufferSize];
    const char* p = ToCText(TShortString(WithoutLeadingBlanks(given.Text)), text);
    for (;;) {
      TShortString param;
      p = ScanParam(p, param);
      if (param.empty()) break;
      if (each(param.view())) return true;
    }
  }
  return false;
}

}  // namespace

std::string_view WithoutLeadingBlanks(std::string_view Tail) {
  size_t i = 0;
  while (i < Tail.size() && (Tail[i] == '\t' || Tail[i] == ' ')) ++i;
  return Tail.substr(i);
}

TShortString GetCmdTail() {
  for (int i = 0; i < Host().ParamTextCount(); ++i) {
    const TParamText given = Host().ParamText(i);
    if (given.Form == TParamForm::CommandTail) return TShortString(WithoutLeadingBlanks(given.Text));
  }
  return TShortString();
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

int16_t ParamCount() {
  int16_t count = 0;
  ForEachParam([&count](std::string_view) {
    if (count < INT16_MAX) ++count;
    return false;
  });
  return count;
}

TShortString ParamStr(int16_t Index) {
  if (Index == 0) {
    TShortString path;
    switch (Host().OwnModulePath(path)) {
      case TOwnPath::Found: return path;
      case TOwnPath::Unknown: Refuse(TRefusal::OwnPathUnknown);
      case TOwnPath::TooLong: Refuse(TRefusal::OwnPathTooLong);
    }
  }
  TShortString found;
  ForEachParam([&](std::string_view param) {
    if (--Index != 0) return false;
    found = TShortString(param);
    return true;
  });
  return found;
}

bool SwitchPresent(const TShortString& Name) {
  TShortString sw("/");
  sw.Append(Name.view());
  auto is = [&sw](std::string_view param) { return CompareNoCase(param, sw.view()) == 0; };
  for (int i = 0; i < Host().ParamTextCount(); ++i) {
    const TParamText given = Host().ParamText(i);
    if (given.Form == TParamForm::Whole) {
      if (is(given.Text)) return true;
      continue;
    }
    // A command tail reaches the setup program as it stands, and its C runtime splits it by
    // rules of its own: the switch counts only where that finds it whole as well, so that no
    // argument the setup program takes for one (x" /SP-, from "x\" /SP-") carries it.
    char text[CTextBufferSize];
    ToCText(TShortString(WithoutLeadingBlanks(given.Text)), text);
    bool scanned = false, split = false;
    TShortString param;
    for (const char* p = text; !scanned;) {
      p = ScanParam(p, param);
      if (param.empty()) break;
      scanned = is(param.view());
    }
    for (const char* p = text; !split && (p = ScanCrtArgument(p, param)) != nullptr;) split = is(param.view());
    if (scanned && split) return true;
  }
  return false;
}
