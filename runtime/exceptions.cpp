// Portable: no platform calls.
#include "runtime/exceptions.h"

namespace {

TFault FaultOf(TFaultKind kind) {
  TFault f;
  f.Kind = kind;
  return f;
}

TFault InOutFault(TIoError error, TFaultFile file, const TShortString& name) {
  TFault f = FaultOf(TFaultKind::InOutError);
  f.Io = error;
  f.File = file;
  f.Name = name;
  return f;
}

}  // namespace

EInOutError::EInOutError(TIoError Error, TFaultFile File, const TShortString& Name)
    : Exception(InOutFault(Error, File, Name)) {}

EOutOfMemory::EOutOfMemory() : Exception(FaultOf(TFaultKind::OutOfMemory)) {}

EInvalidPointer::EInvalidPointer() : Exception(FaultOf(TFaultKind::InvalidPointer)) {}

void RaiseInOutError(TIoError Error, TFaultFile File, const TShortString& Name) { throw EInOutError(Error, File, Name); }

void RaiseOutOfMemory() { throw EOutOfMemory(); }

void RaiseFault(const TFault& Fault) { throw Exception(Fault); }
