// Portable: no platform calls.
//
// The failures of decompression. Each carries only its message text.
#pragma once

#include "host/exceptions.h"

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
  explicit EZlibInternalError(int code);
};

[[noreturn]] void RaiseZlibDataError();
