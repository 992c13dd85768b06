// Portable: no platform calls.
#include "runtime/text/steering.h"

#include <cstddef>

namespace {

struct TRange {
  uint32_t First, Last;
};

constexpr TRange SteeringRanges[] = {
// Beside this file, not among the headers: it is this file's alone.
#include "steering_ranges.inc"
};

}  // namespace

bool SteersText(uint32_t cp) {
  if (cp < 0x80) return cp < 0x20 || cp == 0x7F;
  // The ranges are sorted and apart: the last whose First is at most cp decides.
  size_t lo = 0, hi = sizeof SteeringRanges / sizeof SteeringRanges[0];
  while (lo < hi) {
    size_t mid = lo + (hi - lo) / 2;
    if (SteeringRanges[mid].First <= cp)
      lo = mid + 1;
    else
      hi = mid;
  }
  return lo > 0 && cp <= SteeringRanges[lo - 1].Last;
}
