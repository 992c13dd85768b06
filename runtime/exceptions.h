// Portable: no platform calls.
//
// Every failure of the system travels as an Exception that carries its fault (runtime/fault.h):
// its kind, what it concerns and where it happened, and no words. The classes are the kinds'
// carriers: EInOutError for an I/O error, EOutOfMemory, EInvalidPointer, and (inflate/) the
// decompression's own; the words are chosen where the fault is shown.
#pragma once

#include "runtime/fault.h"
#include "runtime/short_string.h"

class Exception {
 public:
  explicit Exception(const TFault& Fault) : What(Fault) {}
  virtual ~Exception() = default;
  const TFault& Fault() const { return What; }
  // Where it happened, for a fault raised by code that did not know: the region when none was
  // given, and the offset when none was (0); values already given stay.
  void PlaceIfUnknown(TFaultRegion Region, uint32_t Offset) {
    if (What.Where.Region == TFaultRegion::None) What.Where.Region = Region;
    if (What.Where.Offset == 0) What.Where.Offset = Offset;
  }

 private:
  TFault What;
};

// A file service failed.
class EInOutError : public Exception {
 public:
  explicit EInOutError(TIoError Error, TFaultFile File = TFaultFile::None, const TShortString& Name = {});
  TIoError Error() const { return Fault().Io; }
};

class EOutOfMemory : public Exception {
 public:
  EOutOfMemory();
};

class EInvalidPointer : public Exception {
 public:
  EInvalidPointer();
};

[[noreturn]] void RaiseInOutError(TIoError Error, TFaultFile File = TFaultFile::None, const TShortString& Name = {});
[[noreturn]] void RaiseOutOfMemory();
// Exception with Fault.
[[noreturn]] void RaiseFault(const TFault& Fault);
