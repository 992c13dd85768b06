// Portable: no platform calls.
//
// The failures of decompression, which carry zlib's result code in their fault (ZlibResult):
// EZlibDataError for corrupt data, EZlibInternalError for a result that is no fault of the data.
#pragma once

#include "runtime/exceptions.h"

class EZlibError : public Exception {
 public:
  int Code() const { return Fault().ZlibResult; }

 protected:
  using Exception::Exception;
};

// The data is corrupt: zlib found it so (Z_DATA_ERROR), the stream ended inside its stated size
// (Z_BUF_ERROR) or asks for a preset dictionary that no distribution file has (Z_NEED_DICT), or
// a block's checksums or sizes do not hold, which the block reader raises in the same terms.
// Where, when given, says where; Code is zlib's result.
class EZlibDataError : public EZlibError {
 public:
  explicit EZlibDataError(const TFaultPlace& Where = {});
  EZlibDataError(int Code, const TFaultPlace& Where);
};

// zlib gave a result the inflater does not expect of sound data and code; Code is that result.
class EZlibInternalError : public EZlibError {
 public:
  explicit EZlibInternalError(int Code);
};

[[noreturn]] void RaiseZlibDataError(const TFaultPlace& Where = {});
// The fault of a result of inflateInit_, inflate or inflateEnd that is neither Z_OK nor
// Z_STREAM_END (Z_MEM_ERROR is out of memory, and taken before): the one place that says which
// results are corrupt data. SourceEnded: the source had nothing more to give, so that a stream
// that cannot go on (Z_BUF_ERROR) was cut short by its stated size.
[[noreturn]] void RaiseZlibResult(int Code, bool SourceEnded = false);
