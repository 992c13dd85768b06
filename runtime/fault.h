// Portable: no platform calls.
//
// What fails says what kind of fault it is and where it happened, never in words: the words a
// person reads are chosen once, at the edge (the loader's texts in loader/fault_text.h, each
// tool's messages in one place of its own). Where a fault was found (a region and an offset, a
// value stored against the one computed) travels with it for a diagnostic or a test, never into
// a box.
#pragma once

#include <cstdint>

#include "runtime/short_string.h"

enum class TFaultKind : uint8_t {
  CorruptData,     // the distribution file is damaged
  InOutError,      // a file service failed: Io says how, File which file
  OutOfMemory,     // memory ran out
  InvalidPointer,  // a block released that is no live block
  Internal,        // what sound data cannot cause: a zlib result it should not give
  Refused,         // the loader cannot go on as asked: Reason says why (loader/fault_text.h)
};

// The file-access error codes, with the numbers the texts are keyed on. System is a number of
// the platform's own (TIoError::System) that has no code of the table.
enum class TIoCode : uint16_t {
  None = 0,
  FileNotFound = 2,
  InvalidFilename = 3,
  TooManyOpenFiles = 4,
  AccessDenied = 5,
  InvalidDrive = 15,
  ReadBeyondEnd = 100,  // a read got fewer bytes than asked
  DiskFull = 101,       // a write placed fewer
  NotOpen = 103,        // an operation on a closed channel
  System = 0xFFFF,
};

// What a file operation gives back: no code when it succeeded.
struct TIoError {
  TIoCode Code = TIoCode::None;
  int System = 0;  // the platform's own number (errno, GetLastError) when Code is System

  explicit operator bool() const { return Code != TIoCode::None; }
  // The number the text shows: the code's, or the platform's own.
  int Number() const { return Code == TIoCode::System ? System : static_cast<int>(Code); }
  friend bool operator==(const TIoError& A, const TIoError& B) { return A.Code == B.Code && A.Number() == B.Number(); }
};

constexpr TIoError IoOk() { return {}; }
constexpr TIoError IoFault(TIoCode Code) { return {Code, 0}; }
// A platform's number without a code of the table: never taken for one (errno 5 is an I/O
// error, not "File access denied").
constexpr TIoError IoSystemError(int Number) { return {TIoCode::System, Number}; }

// Which file an I/O error concerns.
enum class TFaultFile : uint8_t {
  None,
  SetupFile,  // the distribution file, the loader's own
  TempFile,   // the temporary program
  Named,      // another file, named in the fault (the tools' files)
};

// The parts of a distribution file a fault can lie in.
enum class TFaultRegion : uint8_t { None, OffsetTable, SetupData, SetupProgram, FileData };

struct TFaultPlace {
  TFaultRegion Region = TFaultRegion::None;
  uint32_t Offset = 0;    // from the start of the file
  bool HasValues = false;
  uint32_t Stored = 0;    // what the file says
  uint32_t Computed = 0;  // what it should say
};

struct TFault {
  TFaultKind Kind = TFaultKind::Internal;
  // A fault that zlib reported, or that a reader of zlib's streams and blocks raises in its
  // terms: zlib's result code (Z_DATA_ERROR for corrupt data). 0 for every other fault.
  int ZlibResult = 0;
  int Reason = 0;  // Refused: the loader's reason
  TIoError Io;     // InOutError
  TFaultFile File = TFaultFile::None;
  // The file of an InOutError when it is known (always for Named); the folder or path that a
  // refusal concerns, its last 255 characters when NameCut says it is longer.
  TShortString Name;
  bool NameCut = false;
  TFaultPlace Where;
};
