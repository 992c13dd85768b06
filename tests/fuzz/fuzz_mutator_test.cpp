// The mutators themselves: the model writes back exactly what it read, and what the
// distribution mutator makes mostly passes the loader's checksums and checks (it reaches the
// code behind them), while some of it is refused (the error paths stay covered).
#include <gtest/gtest.h>

#include <random>
#include <set>
#include <utility>

#include "payload/setup_header.h"
#include "tests/fuzz/dist_model.h"
#include "tests/fuzz/dist_mutator.h"
#include "tests/fuzz/fuzz_seeds.h"
#include "tests/fuzz/header_mutator.h"
#include "tests/fuzz/loader_run.h"
#include "tests/fuzz/manifest_mutator.h"
#include "tools/common/manifest.h"
#include "writer/dist_writer.h"

namespace {

using fuzz::TBytes;

// libFuzzer's byte mutator in small: one byte changed, added or taken away.
std::minstd_rand Engine(1);
size_t StandInMutator(uint8_t* data, size_t size, size_t maxSize) {
  const size_t at = size == 0 ? 0 : Engine() % size;
  switch (Engine() % 3) {
    case 0:
      if (size > 0) {
        data[at] ^= static_cast<uint8_t>(1 + Engine() % 255);
        return size;
      }
      [[fallthrough]];
    case 1:
      if (size < maxSize) {
        std::copy_backward(data + at, data + size, data + size + 1);
        data[at] = static_cast<uint8_t>(Engine());
        return size + 1;
      }
      [[fallthrough]];
    default:
      if (size > 1) {
        std::copy(data + at + 1, data + size, data + at);
        return size - 1;
      }
      return size;
  }
}

std::vector<TBytes> Seeds() {
  std::vector<TBytes> seeds;
  for (const auto& s : fuzz::DistributionSeeds()) seeds.push_back(s.Data);
  for (const auto& s : fuzz::ScriptedDistributionSeeds()) seeds.push_back(s.Data);
  return seeds;
}

// Chains of mutants from each seed in turn, each made from the one before while that one is
// still a distribution file, as the fuzzer keeps those that reach further.
std::vector<TBytes> Mutants(size_t count) {
  const std::vector<TBytes> seeds = Seeds();
  std::vector<TBytes> out;
  TBytes current;
  fuzz::TDistModel model;
  for (size_t i = 0; i < count; ++i) {
    if (i % 20 == 0 || !fuzz::Parse(current.data(), current.size(), model)) current = seeds[(i / 20) % seeds.size()];
    TBytes room = current;
    room.resize(current.size() + 4096);
    room.resize(fuzz::MutateDistribution(room.data(), current.size(), room.size(), static_cast<unsigned>(i), StandInMutator));
    out.push_back(room);
    current = room;
  }
  return out;
}

bool LoaderStarts(const TBytes& file) { return fuzz::LoaderStarts(file.data(), file.size()); }

TEST(DistModel, EverySeedIsWrittenBackByteForByte) {
  for (const TBytes& seed : Seeds()) {
    fuzz::TDistModel model;
    ASSERT_TRUE(fuzz::Parse(seed.data(), seed.size(), model));
    EXPECT_EQ(fuzz::Encode(model), seed);
  }
}

TEST(DistModel, EveryMutantThatParsesIsWrittenBackByteForByte) {
  size_t parsed = 0;
  const std::vector<TBytes> mutants = Mutants(3000);
  for (size_t i = 0; i < mutants.size(); ++i) {
    fuzz::TDistModel model;
    if (!fuzz::Parse(mutants[i].data(), mutants[i].size(), model)) continue;
    ++parsed;
    ASSERT_EQ(fuzz::Encode(model), mutants[i]) << "mutant " << i;
  }
  // The damage that ends the structure (a cut file, bytes behind the table) stays rare.
  EXPECT_GT(parsed, mutants.size() * 8 / 10);
}

TEST(DistModel, AHealedModelPassesTheLoader) {
  size_t healedStart = 0, total = 0;
  for (const TBytes& mutant : Mutants(600)) {
    fuzz::TDistModel model;
    if (!fuzz::Parse(mutant.data(), mutant.size(), model)) continue;
    ++total;
    fuzz::Heal(model);
    healedStart += LoaderStarts(fuzz::Encode(model));
  }
  // Healing mends every checksum, size and position; what it leaves is a header whose strings
  // do not walk, or no header block at all.
  EXPECT_GT(healedStart, total * 3 / 4);
}

// What a started setup program saw of the file: its setup header's content and its bytes.
std::pair<TBytes, TBytes> WhatRan(const TBytes& file) {
  fuzz::TDistModel model;
  if (!fuzz::Parse(file.data(), file.size(), model) || model.Blocks.empty()) return {};
  return {model.Blocks[0].Plan.Content, model.Plan.SetupProgram};
}

TEST(DistMutator, MostMutantsReachPastTheChecksAndSomeAreRefused) {
  const std::vector<TBytes> seeds = Seeds();
  std::set<std::pair<TBytes, TBytes>> seen;
  for (const TBytes& s : seeds) seen.insert(WhatRan(s));

  size_t started = 0;
  std::set<std::pair<TBytes, TBytes>> ran;
  const std::vector<TBytes> mutants = Mutants(1000);
  for (const TBytes& m : mutants) {
    if (!LoaderStarts(m)) continue;
    ++started;
    ran.insert(WhatRan(m));
  }
  EXPECT_GT(started, mutants.size() / 2);
  EXPECT_LT(started, mutants.size() * 95 / 100);
  // Headers and programs of their own, each behind checksums that match.
  EXPECT_GT(ran.size(), 10 * seen.size());

  // The byte mutator alone, from the same seeds, starts only what the seeds hold: a header or
  // a program changed no longer matches its checksum.
  std::set<std::pair<TBytes, TBytes>> plainRan;
  for (size_t i = 0; i < 1000; ++i) {
    TBytes b = seeds[i % seeds.size()];
    for (int k = 0; k < 3; ++k) b.resize(StandInMutator(b.data(), b.size(), b.size()));
    if (LoaderStarts(b)) plainRan.insert(WhatRan(b));
  }
  for (const auto& r : plainRan) EXPECT_EQ(seen.count(r), 1u);
}

TEST(HeaderMutator, MostMutatedHeadersStillWalk) {
  fuzz::TMutation m(7, StandInMutator);
  size_t sound = 0, total = 0;
  for (const auto& seed : fuzz::SetupHeaderSeeds()) {
    TBytes content = seed.Data;
    for (int i = 0; i < 200; ++i, ++total) {
      fuzz::MutateSetupHeader(content, m);
      sound += WalkSetupHeader(content.data(), static_cast<uint32_t>(content.size())).Fault == TSetupHeaderFault::None;
    }
  }
  EXPECT_GT(sound, total / 2);
  EXPECT_LT(sound, total);
}

// An entry that grows beyond what a block holds (its path lengthened again and again) is a
// mutation dropped, never a failure of the mutator itself.
TEST(ManifestMutator, AnEntryTooLongForABlockIsNeverWritten) {
  manifest::TEntry deep{manifest::TKind::Folder, 0755, "", 0, 0, 1};
  while (deep.Path.size() < MaxBlockContent - 128) deep.Path += "d/";
  for (unsigned seed = 0; seed < 300; ++seed) {
    fuzz::TMutation m(seed, StandInMutator);
    TBytes content = manifest::EncodeManifest({deep}, 0, 0)[0];
    for (int i = 0; i < 20; ++i) EXPECT_NO_THROW(fuzz::MutateManifestBlock(content, true, m)) << seed;
  }
}

}  // namespace
