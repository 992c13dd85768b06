// The one seam between the portable core and the platform. Everything that differs between
// POSIX and Win32 is a method here; each platform has its implementation under host/<platform>/
// and the tests have a scripted fake under host/fake/. Of the loader's own code, nothing outside
// host/<platform>/ and the POSIX services in platform/ includes a platform header.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "loader/setup_params.h"
#include "runtime/short_string.h"

using TFileHandle = intptr_t;
constexpr TFileHandle NoFileHandle = -1;

// What StartProgram returns: below 32 nothing was started, otherwise the running program.
using TInstance = uintptr_t;
constexpr TInstance FirstValidInstance = 32;
// Not started because memory or processes ran out (the process limit, for one): not the file's
// fault. Every other value below FirstValidInstance says the file cannot be run.
constexpr TInstance NotStartedNoResources = 8;

// Message box styles and answers, with the values the desktop platform gives them.
constexpr unsigned MbYesNo = 0x04;
constexpr unsigned MbIconQuestion = 0x20;
constexpr unsigned MbIconHand = 0x10;
constexpr int IdOk = 1;
constexpr int IdYes = 6;
constexpr int IdNo = 7;

constexpr int SwShow = 5;

// The longest reason CreateTempFile gives for a failure.
constexpr size_t TempFailureReasonMax = 200;

class THost {
 public:
  virtual ~THost() = default;

  // File primitives. Each returns 0 or a file-access error code (runtime/exceptions.h); on a
  // failure nothing was opened, and an open handle stays open.
  //
  // OpenFile with ForWrite false opens an existing file for reading at position 0; with
  // ForWrite true it creates the file, or empties an existing one, for writing, and refuses
  // to follow a symbolic link in the name's last place.
  virtual int OpenFile(const char* Name, bool ForWrite, TFileHandle& Handle) = 0;
  virtual int CloseFile(TFileHandle Handle) = 0;
  // One transfer of at most Count bytes (Count above 0), which may move fewer: ReadExact and
  // WriteExact go on until the whole count has moved. Got is 0 only at the end of the file,
  // Put only when the medium is full.
  // A write may take bytes that reach the file only later (the POSIX host carries a tail short
  // of its next write boundary): they are placed before any other operation on the handle, and
  // CloseFile places the last of them and reports a failure with the code the write would
  // have given (101 for a full medium).
  virtual int ReadFile(TFileHandle Handle, void* Buffer, uint32_t Count, uint32_t& Got) = 0;
  virtual int WriteFile(TFileHandle Handle, const void* Buffer, uint32_t Count, uint32_t& Put) = 0;
  // Position from the start; beyond the end is accepted.
  virtual int SeekFile(TFileHandle Handle, uint32_t Pos) = 0;
  virtual int FileSize(TFileHandle Handle, uint32_t& Size) = 0;
  virtual int FilePosition(TFileHandle Handle, uint32_t& Pos) = 0;
  // True when the file is gone. Deleting the file that CreateTempFile made also removes the
  // private folder it was made in.
  virtual bool DeleteByName(const char* Name) = 0;

  // Memory. The heap holds our own buffers; global memory holds zlib's blocks. Both return
  // nil on exhaustion and never raise.
  virtual void* AllocHeap(size_t Size);
  virtual void FreeHeap(void* P);
  virtual void* AllocGlobal(size_t Size);
  virtual void FreeGlobal(void* P);

  // The full path of the running loader's own file. Raises Exception with a clear message when
  // it cannot be had or does not fit a short string: never a cut path naming another file.
  virtual TShortString OwnModulePath() = 0;
  // The text that followed the program's name when the loader was started, cut at 255: the
  // loader's parameters where the platform hands them over as one text (Win32).
  virtual TShortString RawCommandTail() = 0;
  // The loader's parameters as separate elements, where the platform hands them over so (POSIX's
  // argument vector): their number, parameter 0 not counted. -1 where it has only the one text
  // of RawCommandTail.
  virtual int ParamElementCount() = 0;
  // Element Index, from 1 to ParamElementCount(), whole and as given.
  virtual std::string_view ParamElement(int Index) = 0;

  // A message box with the given caption and style; returns the answer (IdYes, IdNo, ...),
  // or 0 when the box could not be shown.
  virtual int ShowMessageBox(const char* Text, const char* Caption, unsigned Style) = 0;

  // Creates a new, empty temporary file whose own name begins with Prefix, where no other user
  // can replace it, and puts its full path as NUL-terminated text into Buffer
  // (CTextBufferSize bytes). Returns 0 on failure (nothing was created), nonzero otherwise; on
  // a failure Buffer holds the reason, to be told to the user ("another user could change the
  // folder /x", at most TempFailureReasonMax characters), or an empty text.
  virtual unsigned CreateTempFile(const char* Prefix, char* Buffer) = 0;

  // Starts the program at FileName, that exact file (no search, no extension added), with
  // Params as its parameters, each one whole: where the platform has an argument vector each
  // item is one element of it, where it has one command line that line is FileName (quoted
  // where it holds a byte from 0x01 to 0x20), one blank, and Params.Joined(). Returns a value
  // below FirstValidInstance when nothing was started (NotStartedNoResources when memory or
  // processes ran out).
  virtual TInstance StartProgram(const char* FileName, const TSetupParams& Params, int Show) = 0;
  // Blocks, without using the processor, until the started program has ended; returns the
  // exit code to pass on (128 + the signal's number for a program killed by a signal).
  virtual int WaitForProgram(TInstance Instance) = 0;

  // The progress display of a long extraction (loader/progress.h decides when and what).
  // Milliseconds from any fixed point, never moving back; the default clock stands still, so
  // that a host without one never shows anything.
  virtual uint64_t MonotonicMs();
  // Shows that AppName's setup program is being extracted, Percent (0 to 100) of it so far;
  // AppName stays valid until CloseProgress. False when nothing can be shown here, which is
  // never an error; Update and Close then do nothing. None of the three raises: a display must
  // never change how the extraction ends.
  virtual bool ShowProgress(const char* AppName, unsigned Percent) noexcept;
  // Called a few times a second while the display is up, also with an unchanged Percent: a
  // host whose windows need their messages served serves them here.
  virtual void UpdateProgress(unsigned Percent) noexcept;
  // Takes the display away: before the setup program starts, or before an error box.
  virtual void CloseProgress() noexcept;
};

// The host that the portable core talks to. The entry point (or a test) installs one with
// THostScope for the length of a run.
THost& Host();

class THostScope {
 public:
  explicit THostScope(THost& Installed);
  ~THostScope();
  THostScope(const THostScope&) = delete;
  THostScope& operator=(const THostScope&) = delete;

 private:
  THost* Previous;
};
