// Portable: no platform calls.
#include "runtime/exceptions.h"

#include "runtime/format.h"

TShortString InOutErrorText(int Code) {
  switch (Code) {
    case 2: return "File not found";
    case 3: return "Invalid filename";
    case 4: return "Too many open files";
    case 5: return "File access denied";
    case 15: return "Invalid drive";
    case IoReadBeyondEnd: return "Read beyond end of file";
    case IoDiskFull: return "Disk full";
    case 106: return "Invalid numeric input";
    default:
      if (Code >= IoPlatformErrorBase) Code -= IoPlatformErrorBase;
      return FormatShort("I/O error %d", {static_cast<int32_t>(Code)});
  }
}

EInOutError::EInOutError(int Code) : Exception(InOutErrorText(Code).view()), ErrorCode(Code) {}

void RaiseInOutError(int Code) { throw EInOutError(Code); }

void RaiseOutOfMemory() { throw EOutOfMemory(); }
