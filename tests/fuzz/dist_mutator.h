// libFuzzer's custom mutator and cross-over for the targets whose input is a whole
// distribution file. A file is taken apart (tests/fuzz/dist_model.h), one of its parts is
// changed (the setup header's strings and fixed part, a manifest entry, a block's content,
// form or place, the setup program, the file data, the stub, the order of the regions), and it
// is written again with every checksum, size and position computed, so that most inputs pass
// the checks and reach the code behind them. A few keep a damage of their own: a field of the
// offset table or of a block header (mostly with HeaderAdler made to match), SetupDataID, a
// stream cut, lengthened or asking for a preset dictionary, bytes behind the table, a cut file.
#pragma once

#include <cstddef>
#include <cstdint>

#include "tests/fuzz/dist_model.h"
#include "tests/fuzz/mutation.h"

namespace fuzz {

// Changes Model in one to three steps, mostly healed first (Heal); Model stays writable.
// Damage that only the written bytes can carry is left to MutateDistribution.
void MutateModel(TDistModel& Model, TMutation& M);

// LLVMFuzzerCustomMutator for a distribution file: the new input's size, at most MaxSize.
// Input that is no distribution file goes to Bytes alone.
size_t MutateDistribution(uint8_t* Data, size_t Size, size_t MaxSize, unsigned Seed, TByteMutator Bytes);

// LLVMFuzzerCustomCrossOver: A with one part of B (the setup program, a block, the file data
// with the manifest, the stub) in Out; 0 when either is no distribution file.
size_t CrossOverDistributions(const uint8_t* A, size_t ASize, const uint8_t* B, size_t BSize, uint8_t* Out,
                              size_t MaxOutSize, unsigned Seed, TByteMutator Bytes);

}  // namespace fuzz
