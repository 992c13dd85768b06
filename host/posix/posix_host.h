// The POSIX host. Only files under host/posix/ include POSIX headers.
#pragma once

#include <spawn.h>

#include <memory>
#include <vector>

#include "host/host.h"
#include "host/posix/posix_aligned_writer.h"

class TPosixHost : public THost {
 public:
  TPosixHost(int Argc, char** Argv) : ArgCount(Argc), Args(Argv) {}

  int OpenFile(const char* Name, bool ForWrite, TFileHandle& Handle) override;
  int ReadFile(TFileHandle Handle, void* Buffer, uint32_t Count, uint32_t& Got) override;
  // A regular file is written in aligned pieces of AlignedWriteUnit (posix_aligned_writer.h):
  // the tail of a write short of the next boundary is taken but carried until the next write,
  // any other operation on the handle, or CloseFile, which writes it before closing and reports
  // a failure to place it ("Disk full" for a full medium or the file-size limit), as the write
  // would have.
  int WriteFile(TFileHandle Handle, const void* Buffer, uint32_t Count, uint32_t& Put) override;
  int CloseFile(TFileHandle Handle) override;
  int SeekFile(TFileHandle Handle, uint32_t Pos) override;
  int FileSize(TFileHandle Handle, uint32_t& Size) override;
  int FilePosition(TFileHandle Handle, uint32_t& Pos) override;
  bool DeleteByName(const char* Name) override;

  TShortString OwnModulePath() override;
  TShortString RawCommandTail() override;
  int ShowMessageBox(const char* Text, const char* Caption, unsigned Style) override;

  // Under $TMPDIR (an absolute path; else /tmp), in a private folder of its own; one at a time:
  // while one exists, another is refused. The signals that the loader handles remove it.
  unsigned CreateTempFile(const char* Prefix, char* Buffer) override;
  TInstance StartProgram(const char* CommandLine, int Show) override;
  int WaitForProgram(TInstance Instance) override;

 private:
  // The writer of a descriptor open for writing, made at its first write: aligned for a
  // regular file, straight through for anything else; nil when it cannot be made (the write
  // then goes straight out). Every other operation on the descriptor first settles it: writes
  // what it carries and ends it, returning 0 or the errno of that write.
  TAlignedWriter* WriterFor(int Fd);
  int SettleWrites(int Fd);

  int ArgCount;
  char** Args;
  std::vector<std::unique_ptr<TAlignedWriter>> Writers;  // by descriptor
};

// Starts the program at Argv[0] (that exact path) with Argv, under the signal rules of a setup
// program's run (posix_signals.h); Actions, when given, set up its descriptors. Returns a value
// below FirstValidInstance when nothing was started; WaitForProgram awaits what was.
TInstance StartChild(char* const* Argv, const posix_spawn_file_actions_t* Actions);

// The file-access error code for an errno value.
int IoCodeFromErrno(int Err);
