// Message boxes in a dialog program of the desktop: zenity or kdialog, started and awaited.
#include "host/posix/posix_desktop_dialog.h"

#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include "host/desktop/desktop_dialog.h"
#include "host/host.h"
#include "platform/posix_signals.h"
#include "runtime/exit_code.h"

namespace {

TStandardInput StandardInput() {
  struct stat st;
  if (::fstat(STDIN_FILENO, &st) != 0) return TStandardInput::Closed;
  if (::isatty(STDIN_FILENO) == 1) return TStandardInput::Terminal;
  if (S_ISFIFO(st.st_mode) || S_ISSOCK(st.st_mode)) return TStandardInput::Pipe;
  if (S_ISREG(st.st_mode)) return TStandardInput::File;
  return TStandardInput::Device;
}

bool Set(const char* name) {
  const char* value = ::getenv(name);
  return value != nullptr && value[0] != '\0';
}

// Puts the path of the program `name` into found (PATH_MAX bytes) and returns true when one of
// PATH's folders holds it as a runnable file. Only absolute folders count: an empty or relative
// entry names the current folder, where a file manager starts the loader, and where whoever
// put the distribution file could have put a "zenity" as well.
bool FindInPath(const char* name, char* found) {
  const char* path = ::getenv("PATH");
  if (path == nullptr) path = "/usr/bin:/bin";
  size_t nameLen = strlen(name);
  for (const char* folder = path;;) {
    const char* end = strchr(folder, ':');
    size_t len = end != nullptr ? static_cast<size_t>(end - folder) : strlen(folder);
    if (len > 0 && folder[0] == '/' && len + 1 + nameLen < PATH_MAX) {
      memcpy(found, folder, len);
      found[len] = '/';
      memcpy(found + len + 1, name, nameLen + 1);
      struct stat st;
      if (::stat(found, &st) == 0 && S_ISREG(st.st_mode) && ::access(found, X_OK) == 0) return true;
    }
    if (end == nullptr) return false;
    folder = end + 1;
  }
}

// The signals that end the loader when they end the dialog, whoever sent them: those that reach
// it from a terminal (the loader ignores them meanwhile) and those that ask a program to stop.
// Any other is the loader's only when the loader passed it on.
constexpr int Ending[] = {SIGINT, SIGQUIT, SIGTERM, SIGHUP, SIGXCPU};

}  // namespace

void ReserveStandardStreams() {
  for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
    if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    // The lowest free number: fd itself, since those below it are open.
    int null = ::open("/dev/null", fd == STDIN_FILENO ? O_RDONLY : O_WRONLY);
    if (null >= 0 && null != fd) {
      ::dup2(null, fd);
      ::close(null);
    }
  }
}

namespace {

// Runs the dialog program with argv, its standard streams on /dev/null and nothing else of the
// loader's (the loader's own files are closed on exec already; this also closes what it
// inherited), and awaits it; its exit code, or -1 when it could not be started. A dialog ended
// by a signal passed on to it, or sent to it with the loader, ends the loader by it too, as it
// would have ended without a dialog (unless it was started with the signal ignored).
int RunDialog(const char* const* argv) {
  TChildStart start;
  start.Argv = const_cast<char* const*>(argv);
  start.QuietStreams = true;
  int err = 0;
  const pid_t dialog = StartChild(start, err);
  if (dialog < 0) return -1;
  const int code = WaitForChild(dialog);
  const int passedOn = SignalPassedOn();
  if (passedOn != 0 && code == ExitBySignal(passedOn)) ::raise(passedOn);
  for (int sig : Ending)
    if (code == ExitBySignal(sig)) ::raise(sig);
  return code;
}

// Whether the program at path can reach the display: it opens it, and ends with 0.
bool ReachesDisplay(const char* path) {
  const char* argv[] = {path, DialogProbeOption, nullptr};
  return RunDialog(argv) == 0;
}

}  // namespace

TDialogProgram FindBoxDialogProgram(char* Path) {
  TStandardInput input = StandardInput();
  bool desktopSession = Set("WAYLAND_DISPLAY") || Set("DISPLAY");
  // PATH is searched only where a dialog could be chosen at all: not on a terminal or a pipe.
  if (ChooseDialogProgram(input, desktopSession, true, true) == TDialogProgram::None) return TDialogProgram::None;
  char zenity[PATH_MAX], kdialog[PATH_MAX];
  // Each counts as there only once it has reached the display; kdialog is asked only when
  // zenity is not there, or cannot reach it.
  bool zenityFound = FindInPath(DialogProgramName(TDialogProgram::Zenity), zenity) && ReachesDisplay(zenity);
  bool kdialogFound =
      !zenityFound && FindInPath(DialogProgramName(TDialogProgram::Kdialog), kdialog) && ReachesDisplay(kdialog);
  TDialogProgram program = ChooseDialogProgram(input, desktopSession, zenityFound, kdialogFound);
  if (program != TDialogProgram::None) strcpy(Path, program == TDialogProgram::Zenity ? zenity : kdialog);
  return program;
}

bool ShowDesktopDialog(const char* text, const char* caption, bool yesNo, TAnswer& answer) {
  char path[PATH_MAX];
  TDialogProgram program = FindBoxDialogProgram(path);
  if (program == TDialogProgram::None) return false;

  TDialogArgs args;
  BuildDialogArgs(program, path, yesNo, caption, text, args);
  answer = TAnswer::NotAsked;
  const int code = RunDialog(args.Items);
  if (code < 0) return true;
  if (yesNo) answer = DialogAnswer(program, code);
  return true;
}
