// The setup program's side of a distribution file, for the program the loader starts: its
// command line, the distribution file it names (the very one the loader checked, where the
// loader handed it over), the setup header, the data blocks behind it and the file-data area.
// A signed Windows file reads exactly as an unsigned one.
//
// This header needs nothing but the C++ standard library; setup_program.h is the same in C.
// Every failure is an ESetupProgramError with its code and a message for a person. An object
// is used from one thread at a time, and one such reading runs at a time in a process (the
// inflater's memory hooks are the process's).
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "setup_program/setup_program.h"

namespace setup_program {

// The codes of setup_program.h, for C++.
enum class TError : int {
  CommandLine = SETUP_PROGRAM_E_COMMAND_LINE,
  Open = SETUP_PROGRAM_E_OPEN,
  NotDistribution = SETUP_PROGRAM_E_NOT_DISTRIBUTION,
  Corrupt = SETUP_PROGRAM_E_CORRUPT,
  Io = SETUP_PROGRAM_E_IO,
  OutOfMemory = SETUP_PROGRAM_E_OUT_OF_MEMORY,
  Range = SETUP_PROGRAM_E_RANGE,
  Stopped = SETUP_PROGRAM_E_STOPPED,
  TooLarge = SETUP_PROGRAM_E_TOO_LARGE,
  Argument = SETUP_PROGRAM_E_ARGUMENT,
};

class ESetupProgramError : public std::runtime_error {
 public:
  ESetupProgramError(TError Code, const std::string& Message) : std::runtime_error(Message), ErrorCode(Code) {}
  TError Code() const { return ErrorCode; }

 private:
  TError ErrorCode;
};

// What the loader gives the setup program:
//   <program> /SL <distribution file> <Offset0> <Offset1> [the user's parameters...]
// Offset0 and Offset1 in decimal, as signed 32-bit numbers ("-1" is 0xFFFFFFFF).
struct TSetupCommandLine {
  std::string DistPath;
  uint32_t Offset0 = 0;
  uint32_t Offset1 = 0;
  std::vector<std::string> Params;  // the user's parameters, each whole, /SP- included
};

// Argv[0] is the program's own name and is not looked at. Throws ESetupProgramError
// (CommandLine) naming what is wrong: fewer than four items, no "/SL" first (the letters as they
// stand), an empty path, an offset that is no decimal number or lies outside 32 bits.
TSetupCommandLine ParseSetupCommandLine(int Argc, const char* const* Argv);
TSetupCommandLine ParseSetupCommandLine(const std::vector<std::string>& Args);  // Args: argv[1..]

// Where the bytes were read from.
enum class TFileOrigin {
  HandedOver,  // the loader's own open file, inherited: what the loader checked
  ByPath,      // the path on the command line, opened anew
};

// The setup header: its six strings (Strings[0] is the application's name) and its fixed part.
struct TSetupHeaderInfo {
  std::string Strings[SETUP_PROGRAM_HEADER_STRINGS];
  std::vector<uint8_t> Fixed;  // as stored: at most 38 bytes
  bool DisableStartupPrompt = false;
  const std::string& AppName() const { return Strings[0]; }
};

// A data block's header, read before its content.
struct TBlockInfo {
  uint32_t At = 0;           // its position in the file
  uint32_t Size = 0;         // UncompressedSize: the content's length
  bool Stored = false;       // stored as it is, not compressed
  uint32_t NextAt = 0;       // where the block behind it begins
};

class TSetupFile {
 public:
  // Opens the distribution file that CommandLine names and checks it as the loader does: the
  // offset table at its end (behind a signed file's certificate table, when there is one), the
  // file's size, and that Offset0 and Offset1 are the table's; then reads the setup header.
  //
  // When the loader handed over its own open file (SETUP_PROGRAM_HANDLE_VARIABLE in the
  // environment), that file is read, never the path: a file put in the path's place after the
  // loader checked its own is not read. It is taken only when it is an open regular file whose
  // offset table describes it and names the command line's Offset0 and Offset1; otherwise the
  // path is opened. Once taken, it is no longer inherited by programs this one starts.
  //
  // Throws ESetupProgramError: Open (the path cannot be opened), NotDistribution (no offset
  // table, a size that is not its TotalSize, other offsets than the command line's, no setup
  // data identifier), Corrupt (a damaged setup header), Io, OutOfMemory.
  static std::unique_ptr<TSetupFile> Open(const TSetupCommandLine& CommandLine);
  ~TSetupFile();
  TSetupFile(const TSetupFile&) = delete;
  TSetupFile& operator=(const TSetupFile&) = delete;

  TFileOrigin Origin() const;
  // Why a handed-over file was not taken (empty when none was offered or it was taken).
  const std::string& HandOverRefused() const;
  const TSetupHeaderInfo& Header() const;

  // The data blocks behind the setup header, in order. NextBlock reads the next block's header
  // and checks its checksum; false when the setup data has ended. Then ReadBlock or
  // ReadBlockContent reads the content and verifies it (its Adler-32, its length) before it
  // returns; either may be called once per block, and NextBlock moves on whether or not it was.
  // Throws ESetupProgramError: Corrupt (a damaged block, or one that runs past the setup data),
  // Io, OutOfMemory.
  bool NextBlock(TBlockInfo& Block);
  // Back to the first block behind the setup header: the next NextBlock finds it again.
  void RewindBlocks();
  // The content in pieces of at most 32,000 bytes, in order, without ever holding it whole:
  // a block of any size takes the same memory. What Sink got is only valid once ReadBlock has
  // returned: a block found damaged at its end throws Corrupt after the pieces. A Sink that
  // throws stops the reading; its exception travels on.
  void ReadBlock(const std::function<void(const uint8_t* Data, size_t Size)>& Sink);
  // The content whole; TooLarge, before anything is read, when it is larger than MaxSize.
  std::vector<uint8_t> ReadBlockContent(size_t MaxSize = 65535);

  // The file-data area: from Offset1 to the next region (the setup program, the setup data or
  // the offset table, whichever comes first behind it).
  uint32_t FileDataSize() const;
  // Count bytes at Pos from the area's start, never past its end (Range, and nothing read).
  // Throws Io.
  void ReadFileData(uint64_t Pos, void* Buffer, size_t Count);

  class TImpl;

 private:
  explicit TSetupFile(std::unique_ptr<TImpl> P);
  std::unique_ptr<TImpl> Impl;
};

}  // namespace setup_program
