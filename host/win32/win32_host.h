// The Win32 host. Only the .cpp files under host/win32/ include <windows.h>; this header keeps
// it out, so that its macros (MessageBox, DeleteFile, CreateFile, ...) never meet the rest of
// the code.
#pragma once

#include <string_view>
#include <vector>

#include "host/host.h"
#include "host/win32/win32_progress.h"

class TWin32Host : public THost {
 public:
  TWin32Host() = default;
  ~TWin32Host() override;
  TWin32Host(const TWin32Host&) = delete;
  TWin32Host& operator=(const TWin32Host&) = delete;

  int OpenFile(const char* Name, bool ForWrite, TFileHandle& Handle) override;
  int CloseFile(TFileHandle Handle) override;
  int ReadFile(TFileHandle Handle, void* Buffer, uint32_t Count, uint32_t& Got) override;
  int WriteFile(TFileHandle Handle, const void* Buffer, uint32_t Count, uint32_t& Put) override;
  int SeekFile(TFileHandle Handle, uint32_t Pos) override;
  int FileSize(TFileHandle Handle, uint32_t& Size) override;
  int FilePosition(TFileHandle Handle, uint32_t& Pos) override;
  bool DeleteByName(const char* Name) override;

  TShortString OwnModulePath() override;
  // The tail's leading tabs and blanks are left out before it is cut at 255 characters, so that
  // what is cut is never less than 255 characters of parameters: a line that long cannot be
  // passed on whole, and is refused rather than handed on cut.
  TShortString RawCommandTail() override;
  // The command line is one text: no elements.
  int ParamElementCount() override { return -1; }
  std::string_view ParamElement(int) override { return {}; }
  int ShowMessageBox(const char* Text, const char* Caption, unsigned Style) override;

  // Under GetTempPathA, in a private folder of its own; one at a time: while one exists,
  // another is refused.
  unsigned CreateTempFile(const char* Prefix, char* Buffer) override;
  TInstance StartProgram(const char* FileName, const TSetupParams& Params, int Show) override;
  int WaitForProgram(TInstance Instance) override;

  // The progress window (win32_progress.h).
  uint64_t MonotonicMs() override;
  bool ShowProgress(const char* AppName, unsigned Percent) noexcept override;
  void UpdateProgress(unsigned Percent) noexcept override;
  void CloseProgress() noexcept override;

 private:
  TWin32Progress Progress;
  // The private folder made for the temporary file, and the file's path (each fits a short
  // string); empty when there is none. DeleteByName of that path removes the folder as well.
  char TempFolder[CTextBufferSize] = {};
  char TempFile[CTextBufferSize] = {};
  // Process handles of the started programs; an instance is FirstValidInstance + its index.
  std::vector<void*> Processes;
};

// What CreateProcess fails with when the program's manifest asks for administrator rights that
// the caller lacks (ERROR_ELEVATION_REQUIRED; MinGW-w64's headers do not name it).
constexpr unsigned long ErrorElevationRequired = 740;

// The two calls that start a program: CreateProcessA, and ShellExecuteExA for a program that
// needs administrator rights. (Named so that no macro of <windows.h> renames them: files that
// include it and files that do not must see the same enumerators.)
enum class TStartCall { ByCreateProcess, ByShellExecuteEx };
// Asked before each of them: 0 lets the real call run, any other value fails it with that error
// code, as the system would fail it.
using TStartFailureHook = unsigned long (*)(TStartCall Call);
// For tests only (Wine runs every program with all rights, and no user refuses there); nullptr
// restores the real calls.
void SetStartFailureHookForTesting(TStartFailureHook Hook);

// How the message boxes and the progress window show a text: the WindowsBox policy of
// runtime/text/shown_text.h where the system's code page is UTF-8 (a steering character as
// '?', a character cut short at the text's end left out), WindowsBoxAnsi where it is another
// (the C0 controls and DEL as '?'). To holds Room bytes and a NUL behind them.
void PutBoxText(char* To, size_t Room, std::string_view Text);

// The number of the application's icon among the program's own resources: the first group
// icon of its file, the one Explorer shows for it. A distribution file made with an icon
// carries one (distpack build writes it, numbered); loader.exe alone carries none: 0 then. The
// prompt shows it in place of the question mark, and the progress window's class takes it.
unsigned AppIconId();

// The file-access error code for a Win32 error code (GetLastError).
int IoCodeFromWin32Error(unsigned long Err);

// What follows the program's name in a process's command line: the name ends at the first
// blank or tab outside double quotes, the quotes being no part of it, as the C runtime reads
// argv[0]. Everything behind it stays as it is, the delimiter included.
std::string_view CommandTailOf(std::string_view CommandLine);
