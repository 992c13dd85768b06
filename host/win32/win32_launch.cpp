// Starting the setup program and waiting for its end, with the loader's message queue served
// meanwhile.
#define WIN32_LEAN_AND_MEAN
#define NOMINMAX
#include <windows.h>
#include <shellapi.h>

#include "host/host.h"
#include "host/win32/win32_command_line.h"
#include "host/win32/win32_host.h"
#include "runtime/exit_code.h"
#include "runtime/short_string.h"

namespace {

TStartFailureHook StartFailureHook = nullptr;

// True when the test hook fails this call; the call's error code is set then.
bool FailedOnPurpose(TStartCall call) {
  if (StartFailureHook == nullptr) return false;
  DWORD err = StartFailureHook(call);
  if (err == 0) return false;
  ::SetLastError(err);
  return true;
}

// How the started program's first window is shown.
constexpr int Show = SW_SHOW;

// A handle's value in decimal, into Text (24 bytes).
const char* DecimalOf(uintptr_t n, char* text) {
  char* p = text + 23;
  *p = '\0';
  do {
    *--p = static_cast<char>('0' + n % 10);
    n /= 10;
  } while (n > 0);
  return p;
}

// The process handle, or nullptr with the error code set. With Inherit, the program inherits
// that handle and no other: the attribute list names it alone.
HANDLE CreateProcessOf(const char* application, char* commandLine, int show, HANDLE inherit) {
  if (FailedOnPurpose(TStartCall::ByCreateProcess)) return nullptr;
  STARTUPINFOEXA startup = {};
  startup.StartupInfo.cb = sizeof startup.StartupInfo;
  startup.StartupInfo.dwFlags = STARTF_USESHOWWINDOW;
  startup.StartupInfo.wShowWindow = static_cast<WORD>(show);
  // One attribute's list: its size is asked, and a few hundred bytes always hold it.
  alignas(8) unsigned char list[256];
  SIZE_T listSize = 0;
  bool handing = false;
  if (inherit != nullptr) {
    ::InitializeProcThreadAttributeList(nullptr, 1, 0, &listSize);
    auto* attributes = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(list);
    handing = listSize <= sizeof list && ::InitializeProcThreadAttributeList(attributes, 1, 0, &listSize);
    if (handing && !::UpdateProcThreadAttribute(attributes, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, &inherit,
                                                sizeof inherit, nullptr, nullptr)) {
      ::DeleteProcThreadAttributeList(attributes);
      handing = false;
    }
    if (handing) {
      startup.StartupInfo.cb = sizeof startup;
      startup.lpAttributeList = attributes;
    }
  }
  PROCESS_INFORMATION started = {};
  const BOOL made = ::CreateProcessA(application, commandLine, nullptr, nullptr, handing ? TRUE : FALSE,
                                     handing ? EXTENDED_STARTUPINFO_PRESENT : 0, nullptr, nullptr,
                                     &startup.StartupInfo, &started);
  const DWORD err = ::GetLastError();
  if (handing) ::DeleteProcThreadAttributeList(startup.lpAttributeList);
  if (!made) {
    ::SetLastError(err);
    return nullptr;
  }
  ::CloseHandle(started.hThread);
  return started.hProcess;
}

// A program whose manifest asks for administrator rights cannot be created by a process that
// has none: the shell starts it, once the user has agreed to the elevation. The process handle,
// or nullptr with the error code set (ERROR_CANCELLED: the user refused).
HANDLE ShellExecuteElevated(const char* application, const char* params, int show) {
  if (FailedOnPurpose(TStartCall::ByShellExecuteEx)) return nullptr;
  // shell32 is not imported: it brings many DLLs with it, not all of them known ones, which an
  // import would load before start-up restricts the DLL search. Here, after it, it comes from
  // the system folder, and so does everything it loads.
  HMODULE shell = ::LoadLibraryExA("shell32.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
  if (shell == nullptr) return nullptr;
  using TShellExecuteExA = BOOL(WINAPI*)(SHELLEXECUTEINFOA*);
  auto shellExecuteEx = reinterpret_cast<TShellExecuteExA>(
      reinterpret_cast<void (*)()>(::GetProcAddress(shell, "ShellExecuteExA")));
  if (shellExecuteEx == nullptr) return nullptr;

  SHELLEXECUTEINFOA info = {};
  info.cbSize = sizeof info;
  // The temporary file's name does not end in .exe: the class says it is a program. No box of
  // the shell's own: a failure ends in the loader's error box.
  info.fMask = SEE_MASK_NOCLOSEPROCESS | SEE_MASK_NOASYNC | SEE_MASK_FLAG_NO_UI | SEE_MASK_CLASSNAME;
  info.lpVerb = "runas";
  info.lpClass = "exefile";
  info.lpFile = application;
  info.lpParameters = params;
  info.nShow = show;
  if (!shellExecuteEx(&info)) return nullptr;
  if (info.hProcess == nullptr) {
    // Started through something other than a new process: nothing the loader could wait for.
    ::SetLastError(ERROR_INVALID_HANDLE);
  }
  return info.hProcess;
}

}  // namespace

void SetStartFailureHookForTesting(TStartFailureHook Hook) { StartFailureHook = Hook; }

bool TWin32Host::HandOverFile(const TFileChannel& Reader, const char* Variable) {
  if (Reader.Device != &Files || !Reader.IsOpen()) return false;
  HandOver = reinterpret_cast<void*>(Reader.Handle);
  HandOverVariable = Variable;
  return true;
}

TArgsFit TWin32Host::FitProgramArgs(const TTempProgram& Program, const TArgList& Args) {
  return FitFlatCommandLine(Program.Path.view(), Args);
}

TStartResult TWin32Host::StartProgram(TTempProgram& Program, const TArgList& Args, TStartedProgram& Started) {
  if (!Holds(Program)) return TStartResult::CannotRun;
  // The program is run from exactly that path: no search, no extension added. Its command line
  // is the one text that carries the items; one that cannot carry them whole is not run.
  TShortString joined;
  if (!FlatCommandLine(Temp.File, Args, joined)) return TStartResult::CannotRun;
  Temp.Started = true;
  // CreateProcessA may write into the command line it is given.
  char line[CTextBufferSize];
  ToCText(joined, line);
  // An inheritable copy that can only read, for this start alone; the program has its own once
  // it is made.
  HANDLE inherit = nullptr;
  char number[24];
  if (HandOver != nullptr &&
      ::DuplicateHandle(::GetCurrentProcess(), static_cast<HANDLE>(HandOver), ::GetCurrentProcess(), &inherit,
                        GENERIC_READ, TRUE, 0) &&
      !::SetEnvironmentVariableA(HandOverVariable, DecimalOf(reinterpret_cast<uintptr_t>(inherit), number))) {
    ::CloseHandle(inherit);
    inherit = nullptr;
  }
  HANDLE process = CreateProcessOf(Temp.File, line, Show, inherit);
  if (inherit != nullptr) {
    const DWORD err = ::GetLastError();
    ::SetEnvironmentVariableA(HandOverVariable, nullptr);
    ::CloseHandle(inherit);
    ::SetLastError(err);
  }
  if (process == nullptr && ::GetLastError() == ErrorElevationRequired) {
    // The same parameter text that followed the program's name and its one blank.
    char params[CTextBufferSize];
    process = ShellExecuteElevated(Temp.File, ToCText(FlatParams(Args), params), Show);
  }
  if (process == nullptr) {
    // Not a program Windows runs: a data file, a script, another processor's or system's.
    const DWORD error = ::GetLastError();
    if (error == ERROR_BAD_EXE_FORMAT || error == ERROR_EXE_MACHINE_TYPE_MISMATCH) return TStartResult::NotAProgram;
    return TStartResult::CannotRun;
  }
  Started.Id = reinterpret_cast<uintptr_t>(process);
  return TStartResult::Started;
}

int TWin32Host::WaitForProgram(TStartedProgram& Started) {
  HANDLE process = reinterpret_cast<HANDLE>(Started.Id);
  Started = TStartedProgram();
  if (process == nullptr) return ExitEndUnknown;

  // The process is tested before any message is taken; between two tests the queue is emptied.
  // MsgWaitForMultipleObjects blocks until the program ends or a message arrives.
  for (;;) {
    // MWMO_INPUTAVAILABLE: messages already in the queue wake the wait as well as new ones.
    DWORD woke = ::MsgWaitForMultipleObjectsEx(1, &process, INFINITE, QS_ALLINPUT, MWMO_INPUTAVAILABLE);
    if (woke == WAIT_OBJECT_0) break;
    if (woke != WAIT_OBJECT_0 + 1) {
      // The wait itself failed: wait for the program alone, without serving the queue.
      ::WaitForSingleObject(process, INFINITE);
      break;
    }
    MSG msg;
    while (::PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
      ::TranslateMessage(&msg);
      ::DispatchMessageA(&msg);
    }
  }

  DWORD code = 0;
  bool known = ::GetExitCodeProcess(process, &code) != 0;
  ::CloseHandle(process);
  return known ? static_cast<int>(code) : ExitEndUnknown;
}
