// Portable: no platform calls.
#include "runtime/write_sink.h"

#include <cassert>
#include <cstring>

#include "runtime/exceptions.h"
#include "runtime/memory.h"

// The carry never reaches a boundary: none lies in (At, At + Held]. So a piece that ends
// before the next boundary fits behind it, and after the carry is written the position stands
// on a boundary again.

TWriteSink::TWriteSink(TFileChannel& F, uint32_t Position) : Out(F), Step(F.WriteUnit), At(Position) {
  assert(Step != 0 && (Step & (Step - 1)) == 0);
  if (Step == 1) return;
  try {
    Carry = static_cast<uint8_t*>(AllocBlock(Step));
  } catch (const EOutOfMemory&) {
    // Unbuffered writes are slower, never wrong.
    Step = 1;
  }
}

TWriteSink::~TWriteSink() {
  if (Carry != nullptr) FreeBlock(Carry, Step);
}

void TWriteSink::Write(const void* Data, uint32_t Count) {
  const auto* data = static_cast<const uint8_t*>(Data);
  while (Count > 0) {
    // The bytes up to the next boundary.
    const uint32_t toBoundary = Step - static_cast<uint32_t>((At + Held) & (Step - 1));
    if (Held == 0 && Count >= toBoundary) {
      // Straight from the piece, up to the last boundary it reaches.
      const uint32_t straight = toBoundary + (Count - toBoundary) / Step * Step;
      WriteExact(Out, data, straight);
      At += straight;
      data += straight;
      Count -= straight;
      continue;
    }
    const uint32_t taken = Count < toBoundary ? Count : toBoundary;
    std::memcpy(Carry + Held, data, taken);
    Held += taken;
    data += taken;
    Count -= taken;
    if (taken == toBoundary) Flush();
  }
}

void TWriteSink::Flush() {
  if (Held == 0) return;
  WriteExact(Out, Carry, Held);
  At += Held;
  Held = 0;
}
