// What the fuzz targets and their mutators share: zlib's own inflate, apart from the loader's
// inflater, to take streams apart and to check what the loader made of them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace fuzz {

using TBytes = std::vector<uint8_t>;

struct TInflated {
  TBytes Out;          // what inflated, at most the cap
  bool Ended = false;  // the stream ended within the bytes and the cap
  size_t Rest = 0;     // bytes behind the stream's end
  bool Sound() const { return Ended && Rest == 0; }
};

// The bytes in front of the first region the offset table at the end of Data names: the stub,
// which the loader never reads. 0 when there is no table to go by.
size_t StubSize(const uint8_t* Data, size_t Size);

// As much of the zlib stream at Data (Size bytes) as inflates, up to Cap bytes of output.
TInflated InflateBytes(const uint8_t* Data, size_t Size, size_t Cap);

}  // namespace fuzz
