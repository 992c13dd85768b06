// Starting the setup program and waiting for its end, with the loader's message queue served
// meanwhile.
#define WIN32_LEAN_AND_MEAN
#define NOMINMAX
#include <windows.h>

#include "host/launch.h"
#include "host/exit_code.h"
#include "host/short_string.h"
#include "host/win32/win32_host.h"

TWin32Host::~TWin32Host() {
  for (void* process : Processes) {
    if (process != nullptr) ::CloseHandle(process);
  }
}

TInstance TWin32Host::StartProgram(const char* FileName, const TSetupParams& Params, int Show) {
  // The program is run from exactly that path: no search, no extension added. Its command line
  // is the one text that carries the parameters; one that cannot carry them whole is not run.
  TShortString joined;
  if (!FlatCommandLine(FromCText(FileName), Params, joined)) return 0;
  // CreateProcessA may write into the command line it is given.
  char line[CTextBufferSize];
  ToCText(joined, line);

  STARTUPINFOA startup = {};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESHOWWINDOW;
  startup.wShowWindow = static_cast<WORD>(Show);
  PROCESS_INFORMATION started = {};
  if (!::CreateProcessA(FileName, line, nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &started))
    return 0;
  ::CloseHandle(started.hThread);
  // Process handles may be any small number: the instance is an index above the error range.
  Processes.push_back(started.hProcess);
  return FirstValidInstance + (Processes.size() - 1);
}

int TWin32Host::WaitForProgram(TInstance Instance) {
  size_t index = Instance - FirstValidInstance;
  if (Instance < FirstValidInstance || index >= Processes.size() || Processes[index] == nullptr)
    return ExitEndUnknown;
  HANDLE process = Processes[index];
  Processes[index] = nullptr;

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
