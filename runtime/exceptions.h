// Portable: no platform calls.
//
// Every failure of the system travels as an Exception that carries the user-facing text and
// nothing else; the error box shows that text alone.
#pragma once

#include <string_view>

#include "runtime/short_string.h"

class Exception {
 public:
  explicit Exception(std::string_view Message) : Msg(Message) {}
  virtual ~Exception() = default;
  const TShortString& Message() const { return Msg; }

 private:
  TShortString Msg;
};

// A file service failed; Code is the file-access error code (see InOutErrorText).
class EInOutError : public Exception {
 public:
  explicit EInOutError(int Code);
  int Code() const { return ErrorCode; }

 private:
  int ErrorCode;
};

class EOutOfMemory : public Exception {
 public:
  EOutOfMemory() : Exception("Out of memory") {}
};

class EInvalidPointer : public Exception {
 public:
  EInvalidPointer() : Exception("Invalid pointer operation") {}
};

// The file system's code for an access that was refused.
constexpr int IoAccessDenied = 5;

// File-access error codes beyond those of the file system.
constexpr int IoReadBeyondEnd = 100;
constexpr int IoDiskFull = 101;
constexpr int IoNotOpen = 103;

// A platform's own error number that has no code of the table: IoPlatformErrorBase + N is
// shown as "I/O error N", so that the number can never pass for a code of the table (errno 5
// is an I/O error, not "File access denied").
constexpr int IoPlatformErrorBase = 0x10000;
constexpr int IoPlatformError(int Err) { return IoPlatformErrorBase + Err; }

// The message that the error box shows for a file-access error code.
TShortString InOutErrorText(int Code);

[[noreturn]] void RaiseInOutError(int Code);
[[noreturn]] void RaiseOutOfMemory();
