// The Win32 host. Only the .cpp files under host/win32/ include <windows.h>; this header keeps
// it out, so that its macros (MessageBox, DeleteFile, CreateFile, ...) never meet the rest of
// the code.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "host/host.h"

class TWin32Host : public THost {
 public:
  TWin32Host() = default;
  ~TWin32Host() override;
  TWin32Host(const TWin32Host&) = delete;
  TWin32Host& operator=(const TWin32Host&) = delete;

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

  // Under GetTempPathA, in a private folder of its own; one at a time: while one exists,
  // another is refused.
  unsigned CreateTempFile(const char* prefix, char* buffer) override;
  TInstance StartProgram(const char* commandLine, int show) override;
  int WaitForProgram(TInstance instance) override;

 private:
  // The private folder made for the temporary file, and the file's path; empty when there is
  // none. DeleteByName of that path removes the folder as well.
  std::string TempFolder;
  std::string TempFile;
  // Process handles of the started programs; an instance is FirstValidInstance + its index.
  std::vector<void*> Processes;
};

// The file-access error code for a Win32 error code (GetLastError).
int IoCodeFromWin32Error(unsigned long err);

// What follows the program's name in a process's command line: the name ends at the first
// blank or tab outside double quotes, the quotes being no part of it, as the C runtime reads
// argv[0]. Everything behind it stays as it is, the delimiter included.
std::string_view CommandTailOf(std::string_view commandLine);
