// libFuzzer's hooks for a target whose input is a distribution file: linked as an object
// library (dist_mutator_hooks), so that the fuzzer finds them.
#include "tests/fuzz/dist_mutator.h"

extern "C" size_t LLVMFuzzerCustomMutator(uint8_t* data, size_t size, size_t maxSize, unsigned seed) {
  return fuzz::MutateDistribution(data, size, maxSize, seed, LLVMFuzzerMutate);
}

extern "C" size_t LLVMFuzzerCustomCrossOver(const uint8_t* a, size_t aSize, const uint8_t* b, size_t bSize,
                                            uint8_t* out, size_t maxOutSize, unsigned seed) {
  return fuzz::CrossOverDistributions(a, aSize, b, bSize, out, maxOutSize, seed, LLVMFuzzerMutate);
}
