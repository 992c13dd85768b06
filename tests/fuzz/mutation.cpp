#include "tests/fuzz/mutation.h"

#include <cstdlib>

namespace fuzz {

bool PlainMutation() {
  static const bool plain = std::getenv("FUZZ_PLAIN_MUTATION") != nullptr;
  return plain;
}

size_t TMutation::Pick(std::initializer_list<uint32_t> Weights) {
  uint32_t total = 0;
  for (uint32_t w : Weights) total += w;
  uint32_t r = Below(total);
  size_t i = 0;
  for (uint32_t w : Weights) {
    if (r < w) return i;
    r -= w;
    ++i;
  }
  return 0;
}

uint32_t TMutation::Word(uint32_t Current, std::initializer_list<uint32_t> Related) {
  static constexpr uint32_t Edges[] = {0,      1,      2,       15,         16,         39,         40,
                                       255,    256,    32000,   0xFFFF,     0x10000,    0x7FFFFFFF, 0x80000000,
                                       0xFFFFFFFE, 0xFFFFFFFF};
  switch (Pick({4, 2, 3, Related.size() > 0 ? 2u : 0u, 1})) {
    case 0: {
      const uint32_t step = 1 + Below(8);
      return OneIn(2) ? Current + step : Current - step;
    }
    case 1:
      return Current ^ (uint32_t{1} << Below(32));
    case 2:
      return Edges[Below(sizeof Edges / sizeof Edges[0])];
    case 3: {
      const uint32_t v = Related.begin()[Below(static_cast<uint32_t>(Related.size()))];
      return v + Below(3) - 1;
    }
    default:
      return static_cast<uint32_t>(Engine());
  }
}

void TMutation::Bytes(TBytes& Data, size_t MaxGrow) {
  const size_t size = Data.size();
  // The byte mutator wants room for one byte at least, even for an empty input.
  const size_t max = size + (MaxGrow > 0 ? MaxGrow : size == 0);
  Data.resize(max);
  Data.resize(Mutator(Data.data(), size, max));
}

void TMutation::Bytes(std::string& Data, size_t MaxGrow) {
  TBytes b(Data.begin(), Data.end());
  Bytes(b, MaxGrow);
  Data.assign(b.begin(), b.end());
}

TBytes TMutation::Fresh(size_t Max) {
  TBytes b(1 + Below(static_cast<uint32_t>(Max)), 0);
  Bytes(b, 0);
  return b;
}

}  // namespace fuzz
