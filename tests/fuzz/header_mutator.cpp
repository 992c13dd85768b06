#include "tests/fuzz/header_mutator.h"

#include <algorithm>
#include <string>
#include <utility>

#include "payload/format.h"
#include "payload/setup_header.h"

namespace fuzz {

namespace {

struct THeaderParts {
  uint32_t Lengths[SetupHeaderStringCount] = {};  // as stored, high bits and all
  TBytes Texts[SetupHeaderStringCount];
  TBytes Fixed;
};

// The parts of content that walks; where it does not, the strings found so far, empty ones
// behind them, and a fixed part of zeros (or the one found, cut to its size when Mend).
THeaderParts Split(const TBytes& Content, const TSetupHeaderLayout& l, bool Mend) {
  THeaderParts p;
  for (uint32_t i = 0; i < l.StringsFound; ++i) {
    const TContentSpan& s = l.Strings[i];
    p.Lengths[i] = GetLE32(Content.data() + s.At - StringLengthSize);
    p.Texts[i].assign(Content.begin() + s.At, Content.begin() + s.At + s.Size);
  }
  if (l.Fault == TSetupHeaderFault::None || l.Fault == TSetupHeaderFault::FixedTooLong) {
    p.Fixed.assign(Content.begin() + l.Fixed.At, Content.end());
    if (p.Fixed.size() > SetupHeaderFixedSize && Mend) p.Fixed.resize(SetupHeaderFixedSize);
  } else {
    p.Fixed.assign(SetupHeaderFixedSize, 0);
  }
  return p;
}

TBytes Join(const THeaderParts& p) {
  TBytes out;
  for (uint32_t i = 0; i < SetupHeaderStringCount; ++i) {
    AppendLE32(out, p.Lengths[i]);
    out.insert(out.end(), p.Texts[i].begin(), p.Texts[i].end());
  }
  out.insert(out.end(), p.Fixed.begin(), p.Fixed.end());
  return out;
}

// Names a reader or a prompt may trip over.
TBytes SpecialText(TMutation& M) {
  std::string s;
  switch (M.Below(9)) {
    case 0: break;
    case 1: s.assign(255, 'N'); break;
    case 2: s.assign(256, 'N'); break;
    case 3: s.assign(200 + M.Below(400), 'a' + static_cast<char>(M.Below(26))); break;
    case 4: s = "%s%d%n%x%%"; break;
    case 5: s = std::string("App\0Name", 8); break;
    case 6: s = "\x85\x9b[2J\xc2\x9b"; break;                 // C1 controls, raw and in UTF-8
    case 7: s = "App \xe2\x80\xae" "emaN"; break;             // a bidirectional override
    default: s = "\"quoted\" \t\r\n/SP- name"; break;
  }
  return TBytes(s.begin(), s.end());
}

}  // namespace

void MutateSetupHeader(TBytes& Content, TMutation& M) {
  const TSetupHeaderLayout l = WalkSetupHeader(Content.data(), static_cast<uint32_t>(Content.size()));
  if (l.Fault != TSetupHeaderFault::None && M.OneIn(3)) {
    M.Bytes(Content, 64);
    return;
  }
  THeaderParts p = Split(Content, l, false);
  const uint32_t i = M.OneIn(2) ? 0 : M.Below(SetupHeaderStringCount);  // AppName is the one shown
  switch (M.Pick({8, 3, 2, 4, 1, 1})) {
    case 0:
      M.Bytes(p.Texts[i], 64);
      p.Lengths[i] = static_cast<uint32_t>(p.Texts[i].size());
      break;
    case 1:
      p.Texts[i] = SpecialText(M);
      p.Lengths[i] = static_cast<uint32_t>(p.Texts[i].size());
      break;
    case 2: {
      // Only the low 16 bits count: the high ones must change nothing, a low one everything.
      const uint32_t len = static_cast<uint32_t>(p.Texts[i].size());
      p.Lengths[i] = M.OneIn(2) ? len | M.Word(0) << 16 : M.Word(len, {len, static_cast<uint32_t>(Content.size())});
      break;
    }
    case 3:
      switch (M.Below(4)) {
        case 0:
          p.Fixed.resize(SetupHeaderFixedSize);
          p.Fixed[DisableStartupPromptByte] ^= DisableStartupPromptBit;
          break;
        case 1:
          p.Fixed.resize(SetupHeaderFixedSize);
          p.Fixed[DisableStartupPromptByte] = static_cast<uint8_t>(M.Below(256));
          break;
        case 2:
          p.Fixed.resize(M.Below(SetupHeaderFixedSize + 3));
          break;
        default:
          M.Bytes(p.Fixed, 4);
          break;
      }
      break;
    case 4:
      std::swap(p.Texts[i], p.Texts[M.Below(SetupHeaderStringCount)]);
      for (uint32_t k = 0; k < SetupHeaderStringCount; ++k) p.Lengths[k] = static_cast<uint32_t>(p.Texts[k].size());
      break;
    default:
      // The largest a block may hold, and one byte more.
      p.Texts[i].assign(MaxBlockContent - SetupHeaderFixedSize - SetupHeaderStringCount * StringLengthSize + M.Below(2), 'L');
      p.Lengths[i] = static_cast<uint32_t>(p.Texts[i].size());
      break;
  }
  Content = Join(p);
}

void MendSetupHeader(TBytes& Content) {
  const TSetupHeaderLayout l = WalkSetupHeader(Content.data(), static_cast<uint32_t>(Content.size()));
  if (l.Fault != TSetupHeaderFault::None) Content = Join(Split(Content, l, true));
}

}  // namespace fuzz
