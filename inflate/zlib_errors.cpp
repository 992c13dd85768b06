// Portable: no platform calls.
#include "inflate/zlib_errors.h"

#include "runtime/format.h"

EZlibDataError::EZlibDataError() : EZlibError("zlib: Compressed data is corrupted") {}

EZlibInternalError::EZlibInternalError(int Code)
    : EZlibError(FormatShort("zlib: Internal error. Code %d", {static_cast<int32_t>(Code)}).view()), ResultCode(Code) {}

void RaiseZlibDataError() { throw EZlibDataError(); }
