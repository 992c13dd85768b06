// The POSIX host. Only files under host/posix/ include POSIX headers.
#pragma once

#include <spawn.h>

#include "host/host.h"

class TPosixHost : public THost {
 public:
  TPosixHost(int argc, char** argv) : Argc(argc), Argv(argv) {}

  int OpenFile(const char* name, bool forWrite, TFileHandle& handle) override;
  int CloseFile(TFileHandle handle) override;
  int ReadFile(TFileHandle handle, void* buffer, uint32_t count, uint32_t& got) override;
  int WriteFile(TFileHandle handle, const void* buffer, uint32_t count, uint32_t& put) override;
  int SeekFile(TFileHandle handle, uint32_t pos) override;
  int FileSize(TFileHandle handle, uint32_t& size) override;
  int FilePosition(TFileHandle handle, uint32_t& pos) override;
  bool DeleteByName(const char* name) override;

  TShortString OwnModulePath() override;
  TShortString RawCommandTail() override;
  int ShowMessageBox(const char* text, const char* caption, unsigned style) override;

  // Under $TMPDIR (an absolute path; else /tmp), in a private folder of its own; one at a time:
  // while one exists, another is refused. The signals that the loader handles remove it.
  unsigned CreateTempFile(const char* prefix, char* buffer) override;
  TInstance StartProgram(const char* commandLine, int show) override;
  int WaitForProgram(TInstance instance) override;

 private:
  int Argc;
  char** Argv;
};

// Starts the program at argv[0] (that exact path) with argv, under the signal rules of a setup
// program's run (posix_signals.h); actions, when given, set up its descriptors. Returns a value
// below FirstValidInstance when nothing was started; WaitForProgram awaits what was.
TInstance StartChild(char* const* argv, const posix_spawn_file_actions_t* actions);

// The file-access error code for an errno value.
int IoCodeFromErrno(int err);
