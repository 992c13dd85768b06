// Built twice (tests/zlib/CMakeLists.txt): TRACE_FUNCTION names the function, and the zlib.h
// found is the system's or, with Z_PREFIX, the stubs' (whose every name then starts with z_).
#include "tests/zlib/inflate_trace.h"

#include <cstdlib>
#include <cstring>

#include "zlib.h"

namespace zlib_trace {
namespace {

// The loader's own interface version text.
constexpr char InterfaceVersion[] = "1.1.3";

// A bound that no stream of these tests comes near: a zlib that never ends the loop fails.
constexpr size_t MaxCalls = 4000000;

struct TMemory {
  unsigned Allocations = 0;
  unsigned FailAt = 0;
};

voidpf Allocate(voidpf opaque, uInt items, uInt size) {
  auto& memory = *static_cast<TMemory*>(opaque);
  if (++memory.Allocations == memory.FailAt) return Z_NULL;
  size_t n = static_cast<size_t>(items) * size;
  void* block = std::malloc(n);
  if (block != nullptr) std::memset(block, 0xA5, n);
  return block;
}

void Free(voidpf /*opaque*/, voidpf address) { std::free(address); }

}  // namespace

TTrace TRACE_FUNCTION(const uint8_t* Stream, size_t Size, const TSetup& Setup) {
  TTrace trace;
  TMemory memory;
  memory.FailAt = Setup.FailAllocation;

  z_stream stream;
  std::memset(&stream, 0, sizeof stream);
  stream.zalloc = Allocate;
  stream.zfree = Free;
  stream.opaque = &memory;
  trace.InitCode = inflateInit_(&stream, InterfaceVersion, static_cast<int>(sizeof stream));
  if (trace.InitCode != Z_OK) {
    trace.Allocations = memory.Allocations;
    return trace;
  }

  std::vector<Bytef> input(Setup.InPiece), output(Setup.OutPiece);
  size_t taken = 0;
  bool ended = false;
  for (size_t n = 0; n < MaxCalls; ++n) {
    if (stream.avail_in == 0) {
      size_t piece = Size - taken < Setup.InPiece ? Size - taken : Setup.InPiece;
      if (piece > 0) std::memcpy(input.data(), Stream + taken, piece);
      taken += piece;
      stream.next_in = input.data();
      stream.avail_in = static_cast<uInt>(piece);
      if (piece == 0) ended = true;
    }
    stream.next_out = output.data();
    stream.avail_out = static_cast<uInt>(output.size());
    int code = inflate(&stream, ended ? Z_FINISH : Z_NO_FLUSH);
    size_t produced = output.size() - stream.avail_out;
    trace.Output.insert(trace.Output.end(), output.begin(), output.begin() + static_cast<long>(produced));
    trace.Calls.push_back({code, stream.avail_in, stream.avail_out, stream.total_in, stream.total_out, stream.adler,
                           stream.data_type, stream.msg != nullptr ? stream.msg : "(none)"});
    if (code != Z_OK) break;
  }
  trace.EndCode = inflateEnd(&stream);
  trace.Allocations = memory.Allocations;
  return trace;
}

}  // namespace zlib_trace
