#include "tests/fuzz/fuzz_support.h"

#include <algorithm>

#include "payload/format.h"
#include "zlib.h"

namespace fuzz {

size_t StubSize(const uint8_t* Data, size_t Size) {
  if (Size < OffsetTableSize) return 0;
  const TOffsetTable t = DecodeOffsetTable(Data + Size - OffsetTableSize);
  const size_t first = std::min({t.Offset1, t.OffsetEXE, t.Offset0});
  return first <= Size - OffsetTableSize ? first : 0;
}

TInflated InflateBytes(const uint8_t* Data, size_t Size, size_t Cap) {
  TInflated r;
  z_stream s{};
  if (inflateInit(&s) != Z_OK) return r;
  s.next_in = const_cast<Bytef*>(Data);
  s.avail_in = static_cast<uInt>(Size);
  uint8_t chunk[16384];
  int code = Z_OK;
  while (code == Z_OK && r.Out.size() <= Cap) {
    s.next_out = chunk;
    s.avail_out = sizeof chunk;
    code = inflate(&s, Z_NO_FLUSH);
    r.Out.insert(r.Out.end(), chunk, chunk + (sizeof chunk - s.avail_out));
    // All input taken and room left over: the stream is cut short.
    if (code == Z_OK && s.avail_in == 0 && s.avail_out != 0) break;
  }
  r.Ended = code == Z_STREAM_END && r.Out.size() <= Cap;
  r.Rest = s.avail_in;
  if (r.Out.size() > Cap) r.Out.resize(Cap);
  inflateEnd(&s);
  return r;
}

}  // namespace fuzz
