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

EZlibDataError::EZlibDataError(const TFaultPlace& Where) : EZlibDataError(Z_DATA_ERROR, Where) {}

EZlibDataError::EZlibDataError(int Code, const TFaultPlace& Where)
    : EZlibError(ZlibFault(TFaultKind::CorruptData, Code, Where)) {}

EZlibInternalError::EZlibInternalError(int Code) : EZlibError(ZlibFault(TFaultKind::Internal, Code, {})) {}

void RaiseZlibDataError(const TFaultPlace& Where) { throw EZlibDataError(Where); }

void RaiseZlibResult(int Code, bool SourceEnded) {
  switch (Code) {
    case Z_DATA_ERROR: RaiseZlibDataError();
    // The stream's end lies beyond its stated size, or it needs a dictionary that nothing in a
    // distribution file supplies: in either case the file is damaged, not the program.
    case Z_NEED_DICT: throw EZlibDataError(Code, {});
    case Z_BUF_ERROR:
      if (SourceEnded) throw EZlibDataError(Code, {});
      break;
    default: break;
  }
  // Any other result (a stream state zlib refuses, an output buffer it finds full) is no
  // fault of the data.
  throw EZlibInternalError(Code);
}
