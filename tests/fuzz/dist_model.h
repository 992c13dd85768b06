// A distribution file taken apart into the parts the fixture writer builds it from, so that a
// mutator can change one part and write the file again with every checksum, size and position
// computed anew. Where a field found in the file differs from what the writer would compute,
// the model keeps it as an override: writing an unchanged model gives back the very bytes it
// was read from.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "tests/fuzz/fuzz_support.h"
#include "writer/dist_writer.h"

namespace fuzz {

// The most the model inflates of one stream while it reads a file: a setup program larger than
// this, or a block larger than a block may be, is kept as the stream it is.
constexpr size_t MaxModelProgram = 1 << 20;
constexpr size_t MaxModelBlock = 1 << 17;

struct TBlockModel {
  writer::TBlockPlan Plan;
  // Plan.Stream (when set) inflates to exactly Plan.Content, so that a healed block may keep it
  // instead of deflating its content again.
  bool StreamSound = false;
};

struct TDistModel {
  // Plan.Blocks stays empty: Encode writes it from Blocks and SetupTail.
  writer::TDistPlan Plan;
  // Plan.SetupStream (when set) inflates to exactly Plan.SetupProgram.
  bool ProgramStreamSound = false;
  std::vector<TBlockModel> Blocks;
  // Bytes of the setup data behind the last whole block.
  TBytes SetupTail;
};

// Reads a file whose last 40 bytes are an offset table with its identifier and whose three
// positions lie within the file; false for anything else. A stream that does not inflate is
// kept as found, with the content that did inflate before the damage.
bool Parse(const uint8_t* Data, size_t Size, TDistModel& Model);

// The file the model describes. Throws std::runtime_error when a size does not fit 32 bits.
TBytes Encode(const TDistModel& Model);

// Drops every override of the offset table and of the blocks' headers, and every stream that
// does not inflate to its content: writing the model then computes every checksum, size and
// position of the loader's formats.
void Heal(TDistModel& Model);

}  // namespace fuzz
