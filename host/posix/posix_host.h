// The POSIX host. Only files under host/posix/ include POSIX headers.
#pragma once

#include <spawn.h>

#include "host/host.h"
#include "host/posix/posix_progress.h"

class TPosixHost : public THost {
 public:
  TPosixHost(int Argc, char** Argv) : ArgCount(Argc), Args(Argv) {}

  int OpenFile(const char* Name, bool ForWrite, TFileHandle& Handle) override;
  int CloseFile(TFileHandle Handle) override;
  int ReadFile(TFileHandle Handle, void* Buffer, uint32_t Count, uint32_t& Got) override;
  int WriteFile(TFileHandle Handle, const void* Buffer, uint32_t Count, uint32_t& Put) override;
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

  // The progress display (posix_progress.h).
  uint64_t MonotonicMs() override;
  bool ShowProgress(const char* AppName, unsigned Percent) noexcept override;
  void UpdateProgress(unsigned Percent) noexcept override;
  void CloseProgress() noexcept override;

 private:
  int ArgCount;
  char** Args;
  TPosixProgress Progress;
};

// Starts the program at Argv[0] (that exact path) with Argv, under the signal rules of a setup
// program's run (posix_signals.h); Actions, when given, set up its descriptors. Returns a value
// below FirstValidInstance when nothing was started; WaitForProgram awaits what was.
TInstance StartChild(char* const* Argv, const posix_spawn_file_actions_t* Actions);

// The file-access error code for an errno value.
int IoCodeFromErrno(int Err);
