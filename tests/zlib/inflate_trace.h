// One zlib stream inflated as the loader inflates one, with every call's result and the
// stream's state behind it recorded, by either zlib: the system's (TraceSystemZlib) or the
// stubs' own build of zlib's sources (TraceStubZlib, with Z_PREFIX). Neither side's zlib.h is
// seen here, so that each trace is compiled against its own.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace zlib_trace {

// How the stream is fed and drained: input pieces of at most InPiece bytes, each given only
// once zlib has taken all of the last one, and Z_FINISH once the input has ended; an output
// buffer of OutPiece bytes, empty at every call. FailAllocation: the allocation (from 1) that
// the memory hook refuses, 0 for none. Fresh blocks are filled with 0xA5, so that nothing
// depends on what memory held before.
struct TSetup {
  size_t InPiece;
  size_t OutPiece;
  unsigned FailAllocation;
};

// One call of inflate and the stream behind it.
struct TCall {
  int Code;
  unsigned AvailIn;
  unsigned AvailOut;
  unsigned long TotalIn;
  unsigned long TotalOut;
  unsigned long Adler;
  int DataType;
  std::string Msg;  // "(none)" for no message
  bool operator==(const TCall&) const = default;
};

// The whole run: inflateInit_ (as the loader calls it), the calls until one returns anything
// but Z_OK, then inflateEnd; the output, and how many blocks zlib asked for.
struct TTrace {
  int InitCode = 0;
  std::vector<TCall> Calls;
  int EndCode = 0;
  std::vector<uint8_t> Output;
  unsigned Allocations = 0;
  bool operator==(const TTrace&) const = default;
};

TTrace TraceSystemZlib(const uint8_t* Stream, size_t Size, const TSetup& Setup);
TTrace TraceStubZlib(const uint8_t* Stream, size_t Size, const TSetup& Setup);

// The last call's code, or the initialisation's when no call was made.
inline int LastCode(const TTrace& Trace) { return Trace.Calls.empty() ? Trace.InitCode : Trace.Calls.back().Code; }

}  // namespace zlib_trace
