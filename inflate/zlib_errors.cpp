// Portable: no platform calls.
#include "inflate/zlib_errors.h"

#include "zlib.h"

namespace {

TFault ZlibFault(TFaultKind kind, int code, const TFaultPlace& where) {
  TFault f;
  f.Kind = kind;
  f.ZlibResult = code;
  f.Where = where;
  return f;
}

}  // namespace

EZlibDataError::EZlibDataError(const TFaultPlace& Where) : EZlibError(ZlibFault(TFaultKind::CorruptData, Z_DATA_ERROR, Where)) {}

EZlibInternalError::EZlibInternalError(int Code) : EZlibError(ZlibFault(TFaultKind::Internal, Code, {})) {}

void RaiseZlibDataError(const TFaultPlace& Where) { throw EZlibDataError(Where); }

void RaiseZlibResult(int Code) {
  switch (Code) {
    case Z_DATA_ERROR: RaiseZlibDataError();
    // A stream cut short by its source limit (Z_BUF_ERROR once the source has ended) and one
    // that asks for a preset dictionary (Z_NEED_DICT) are, for now, internal errors with their
    // codes.
    default: throw EZlibInternalError(Code);
  }
}
