// The one seam between the portable core and the platform. Everything that differs between
// POSIX and Win32 is a method here; each platform has its implementation under host/<platform>/
// and the tests have a scripted fake under host/fake/. Nothing outside host/<platform>/
// includes a platform header.
#pragma once

#include <cstddef>
#include <cstdint>

#include "host/short_string.h"

using TFileHandle = intptr_t;
constexpr TFileHandle NoFileHandle = -1;

// What StartProgram returns: below 32 nothing was started, otherwise the running program.
using TInstance = uintptr_t;
constexpr TInstance FirstValidInstance = 32;

// Message box styles and answers, with the values the desktop platform gives them.
constexpr unsigned MbYesNo = 0x04;
constexpr unsigned MbIconQuestion = 0x20;
constexpr unsigned MbIconHand = 0x10;
constexpr int IdOk = 1;
constexpr int IdYes = 6;
constexpr int IdNo = 7;

constexpr int SwShow = 5;

class THost {
 public:
  virtual ~THost() = default;

  // File primitives. Each returns 0 or a file-access error code (host/exceptions.h); on a
  // failure nothing was opened, and an open handle stays open.
  //
  // OpenFile with forWrite false opens an existing file for reading at position 0; with
  // forWrite true it creates the file, or empties an existing one, for writing, and refuses
  // to follow a symbolic link in the name's last place.
  virtual int OpenFile(const char* name, bool forWrite, TFileHandle& handle) = 0;
  virtual int CloseFile(TFileHandle handle) = 0;
  // One transfer of at most count bytes (count above 0), which may move fewer: ReadExact and
  // WriteExact go on until the whole count has moved. `got` is 0 only at the end of the file,
  // `put` only when the medium is full.
  virtual int ReadFile(TFileHandle handle, void* buffer, uint32_t count, uint32_t& got) = 0;
  virtual int WriteFile(TFileHandle handle, const void* buffer, uint32_t count, uint32_t& put) = 0;
  // Position from the start; beyond the end is accepted.
  virtual int SeekFile(TFileHandle handle, uint32_t pos) = 0;
  virtual int FileSize(TFileHandle handle, uint32_t& size) = 0;
  virtual int FilePosition(TFileHandle handle, uint32_t& pos) = 0;
  // True when the file is gone. Deleting the file that CreateTempFile made also removes the
  // private folder it was made in.
  virtual bool DeleteByName(const char* name) = 0;

  // Memory. The heap holds our own buffers; global memory holds zlib's blocks. Both return
  // nil on exhaustion and never raise.
  virtual void* AllocHeap(size_t size);
  virtual void FreeHeap(void* p);
  virtual void* AllocGlobal(size_t size);
  virtual void FreeGlobal(void* p);

  // The full path of the running loader's own file. Raises Exception with a clear message when
  // it cannot be had or does not fit a short string: never a cut path naming another file.
  virtual TShortString OwnModulePath() = 0;
  // The text that followed the program's name when the loader was started, cut at 255.
  virtual TShortString RawCommandTail() = 0;

  // A message box with the given caption and style; returns the answer (IdYes, IdNo, ...),
  // or 0 when the box could not be shown.
  virtual int ShowMessageBox(const char* text, const char* caption, unsigned style) = 0;

  // Creates a new, empty temporary file whose own name begins with prefix, where no other user
  // can replace it, and puts its full path as NUL-terminated text into buffer
  // (CTextBufferSize bytes). Returns 0 on failure (nothing was created), nonzero otherwise.
  virtual unsigned CreateTempFile(const char* prefix, char* buffer) = 0;

  // Starts the program that the command line names first, with the rest as its parameters.
  // Returns a value below FirstValidInstance when nothing was started.
  virtual TInstance StartProgram(const char* commandLine, int show) = 0;
  // Blocks, without using the processor, until the started program has ended; returns the
  // exit code to pass on (128 + the signal's number for a program killed by a signal).
  virtual int WaitForProgram(TInstance instance) = 0;
};

// The host that the portable core talks to. The entry point (or a test) installs one with
// THostScope for the length of a run.
THost& Host();

class THostScope {
 public:
  explicit THostScope(THost& host);
  ~THostScope();
  THostScope(const THostScope&) = delete;
  THostScope& operator=(const THostScope&) = delete;

 private:
  THost* Previous;
};
