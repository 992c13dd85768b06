// Portable: no platform calls.
//
// The failures of decompression. Each carries its message text; the internal error also keeps
// zlib's result code beside it, for a caller that reports more than the text.
#pragma once

#include "runtime/exceptions.h"

class EZlibError : public Exception {
 protected:
  using Exception::Exception;
};

// "zlib: Compressed data is corrupted"
class EZlibDataError : public EZlibError {
 public:
  EZlibDataError();
};

// "zlib: Internal error. Code %d" with zlib's result code in signed decimal.
class EZlibInternalError : public EZlibError {
 public:
  explicit EZlibInternalError(int Code);
  int Code() const { return ResultCode; }

 private:
  int ResultCode;
};

[[noreturn]] void RaiseZlibDataError();
