// What every structure-aware mutator here draws on: a random source seeded by libFuzzer,
// values that sit on the edges a reader tests, and libFuzzer's own byte mutator for the parts
// that are plain bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <random>
#include <string>
#include <vector>

#include "tests/fuzz/fuzz_support.h"

// libFuzzer's own byte mutator, which its runtime defines in every fuzz target.
extern "C" size_t LLVMFuzzerMutate(uint8_t* Data, size_t Size, size_t MaxSize);

namespace fuzz {

// libFuzzer's LLVMFuzzerMutate, or a stand-in where no libFuzzer runs.
using TByteMutator = size_t (*)(uint8_t* Data, size_t Size, size_t MaxSize);

// True when FUZZ_PLAIN_MUTATION is set in the environment: the custom mutators then hand every
// input to the byte mutator alone, so that a run measures what the structure adds.
bool PlainMutation();

// SplitMix64: every seed, even 0, 1, 2..., starts a well-mixed sequence (a linear
// congruential engine's first draws from small seeds are all small).
class TSplitMix64 {
 public:
  using result_type = uint64_t;
  explicit TSplitMix64(uint64_t Seed) : State(Seed) {}
  static constexpr result_type min() { return 0; }
  static constexpr result_type max() { return UINT64_MAX; }
  result_type operator()() {
    uint64_t z = (State += 0x9E3779B97F4A7C15);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EB;
    return z ^ (z >> 31);
  }

 private:
  uint64_t State;
};

class TMutation {
 public:
  TMutation(unsigned Seed, TByteMutator ByteMutator) : Engine(Seed), Mutator(ByteMutator) {}

  // 0 to N - 1; 0 when N is 0.
  uint32_t Below(uint32_t N) { return N == 0 ? 0 : std::uniform_int_distribution<uint32_t>(0, N - 1)(Engine); }
  bool OneIn(uint32_t N) { return Below(N) == 0; }
  // An index into Weights, each chosen in proportion to its weight.
  size_t Pick(std::initializer_list<uint32_t> Weights);

  // A 32-bit value for a field that holds Current: one off, a bit flipped, a boundary a
  // reader tests (0, 0xFFFF, 0x10000, 0xFFFFFFFF...), one of Related, or anything.
  uint32_t Word(uint32_t Current, std::initializer_list<uint32_t> Related = {});

  // Data changed by the byte mutator, growing by at most MaxGrow bytes.
  void Bytes(TBytes& Data, size_t MaxGrow);
  void Bytes(std::string& Data, size_t MaxGrow);
  // A few bytes of the byte mutator's choosing, at most Max of them.
  TBytes Fresh(size_t Max);

 private:
  TSplitMix64 Engine;
  TByteMutator Mutator;
};

}  // namespace fuzz
