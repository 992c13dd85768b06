// The Win32 host. Only the .cpp files under host/win32/ include <windows.h>; this header keeps
// it out, so that its macros (MessageBox, DeleteFile, CreateFile, ...) never meet the rest of
// the code.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "host/host.h"
#include "host/win32/win32_progress.h"
#include "runtime/fault.h"
#include "runtime/file_channel.h"
#include "runtime/short_string.h"

// The boundaries of the host's writes to the temporary program, for a write sink over its
// channel: the cache manager maps a file in views of 256 KiB, and an aligned write of a whole
// view takes one mapping, where the inflater's 32,000-byte pieces take one call each and meet
// most views twice.
constexpr uint32_t HostWriteUnitBytes = 256 * 1024;

// The host's file channels: file handles. (A device beside the host rather than a second base of
// it: a class with two bases takes the C++ runtime's code for them into the stub.)
class TWin32Files : public TChannelDevice {
 public:
  TIoError Read(TFileHandle Handle, void* Buffer, uint32_t Count, uint32_t& Got) override;
  TIoError Write(TFileHandle Handle, const void* Buffer, uint32_t Count, uint32_t& Put) override;
  TIoError Seek(TFileHandle Handle, uint32_t Pos) override;
  TIoError Size(TFileHandle Handle, uint32_t& Size) override;
  TIoError Position(TFileHandle Handle, uint32_t& Pos) override;
  TIoError Close(TFileHandle Handle) override;
};

class TWin32Host : public THost {
 public:
  TWin32Host() = default;
  TWin32Host(const TWin32Host&) = delete;
  TWin32Host& operator=(const TWin32Host&) = delete;

  TIoError OpenRead(const char* Name, TFaultFile File, TFileChannel& F) override;
  TOwnPath OwnModulePath(TShortString& Path) override;
  // The command line is one text: its tail, once, as RawCommandTail gives it.
  int ParamTextCount() override { return 1; }
  TParamText ParamText(int Index) override;
  // The system's message boxes, with no owner.
  TAnswer Ask(const char* Question, const char* Caption) override;
  void ShowError(const char* Text, const char* Caption) override;

  // Under GetTempPathA, in a private folder of its own.
  bool CreateTempProgram(const char* Prefix, TTempProgram& Program, TTempFailure& Failure) override;
  // CREATE_ALWAYS, no sharing, never through a reparse point; HostWriteUnitBytes as its unit.
  TIoError OpenTempWriter(TTempProgram& Program, TFileChannel& Writer) override;
  // The one-text command line of host/win32/win32_command_line.h.
  TArgsFit FitProgramArgs(const TTempProgram& Program, const TArgList& Args) override;
  // CreateProcessA with that line; a program that needs administrator rights through the
  // shell, with the same parameter text.
  // The program inherits a read-only copy of the channel's handle and nothing else of the
  // loader's (the attribute list names that one handle); the variable is in the loader's
  // environment only while CreateProcessA runs. A program started through the shell for its
  // elevation gets neither, and reads its file by the path.
  bool HandOverFile(const TFileChannel& Reader, const char* Variable) override;
  TStartResult StartProgram(TTempProgram& Program, const TArgList& Args, TStartedProgram& Started) override;
  // Serves the loader's message queue meanwhile.
  int WaitForProgram(TStartedProgram& Started) override;
  // Removes the file, then its folder when that is empty.
  bool RemoveTempProgram(TTempProgram& Program) override;

  // The progress window (win32_progress.h).
  uint64_t MonotonicMs() override;
  bool ShowProgress(const char* AppName, unsigned Percent) noexcept override;
  void UpdateProgress(unsigned Percent) noexcept override;
  void CloseProgress() noexcept override;

  // The tail's leading tabs and blanks are left out before it is cut at 255 characters, so that
  // what is cut is never less than 255 characters of parameters: a line that long cannot be
  // passed on whole, and is refused rather than handed on cut.
  static TShortString RawCommandTail();

 private:
  bool Holds(const TTempProgram& Program) const { return Program.Id != 0 && Program.Id == Temp.Id; }

  TWin32Files Files;
  TWin32Progress Progress;
  TShortString Tail;
  // The temporary program and the private folder made for it; Id 0 when there is none.
  struct THeldTemp {
    uint32_t Id = 0;
    char Folder[CTextBufferSize] = {};
    char File[CTextBufferSize] = {};
    bool Started = false;
    // The folder, held open while the run lives (a HANDLE): no other run's sweep takes it.
    void* Hold = nullptr;
  } Temp;
  // The file handed to the next start, and the variable that names it.
  void* HandOver = nullptr;
  const char* HandOverVariable = nullptr;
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
// question shows it in place of the question mark, and the progress window's class takes it.
unsigned AppIconId();

// The file-access error for a Win32 error code (GetLastError).
TIoError IoErrorFromWin32Error(unsigned long Err);

// The answer of MessageBoxA to a question: IDYES is Yes, 0 (no box) and -1 (no desktop, on some
// systems) are no answer, anything else No.
TAnswer AnswerOfMessageBox(int Result);

// What follows the program's name in a process's command line: the name ends at the first
// blank or tab outside double quotes, the quotes being no part of it, as the C runtime reads
// argv[0]. Everything behind it stays as it is, the delimiter included.
std::string_view CommandTailOf(std::string_view CommandLine);
