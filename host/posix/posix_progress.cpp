// The progress of a long extraction on POSIX: a line on standard error when it is a terminal,
// zenity's progress dialog where the boxes are dialogs.
#include "host/posix/posix_progress.h"

#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <spawn.h>
#include <string.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <utility>

#include "host/desktop/desktop_dialog.h"
#include "host/posix/posix_desktop_dialog.h"
#include "host/posix/posix_host.h"
#include "platform/posix_fd.h"

extern char** environ;

namespace {

// How long a dialog whose input has ended may take to go before it is ended.
constexpr int DialogEndPolls = 200;
constexpr long DialogEndPollNs = 10 * 1000 * 1000;

// Only a loader in the terminal's foreground draws on it: a background job would draw over
// the user's shell, or be stopped for the write (SIGTTOU, with tostop set).
bool OwnsTerminal() { return ::tcgetpgrp(STDERR_FILENO) == ::getpgrp(); }

unsigned TerminalColumns() {
  struct winsize size;
  return ::ioctl(STDERR_FILENO, TIOCGWINSZ, &size) == 0 ? size.ws_col : 0;
}

// The dialog's descriptors: Input as its standard input, /dev/null as its standard output and
// error, and nothing else of the loader's (the loader's own files are closed on exec already;
// this also closes what it inherited). posix_spawn has no portable way to close a range, so
// every descriptor above the standard streams that is open now is closed one by one.
class TDialogFiles {
 public:
  explicit TDialogFiles(int Input) {
    Made = posix_spawn_file_actions_init(&Actions) == 0;
    Ready = Made && posix_spawn_file_actions_adddup2(&Actions, Input, STDIN_FILENO) == 0 &&
            posix_spawn_file_actions_addopen(&Actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0) == 0 &&
            posix_spawn_file_actions_addopen(&Actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0) == 0;
    const int limit = DescriptorScanLimit();
    for (int fd = STDERR_FILENO + 1; Ready && fd < limit; ++fd)
      if (::fcntl(fd, F_GETFD) != -1) Ready = posix_spawn_file_actions_addclose(&Actions, fd) == 0;
  }
  ~TDialogFiles() {
    if (Made) posix_spawn_file_actions_destroy(&Actions);
  }
  TDialogFiles(const TDialogFiles&) = delete;
  TDialogFiles& operator=(const TDialogFiles&) = delete;

  // nullptr when they could not be set up.
  const posix_spawn_file_actions_t* Get() const { return Ready ? &Actions : nullptr; }

 private:
  posix_spawn_file_actions_t Actions;
  bool Made = false;
  bool Ready = false;
};

}  // namespace

uint64_t TPosixHost::MonotonicMs() {
  struct timespec now;
  ::clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<uint64_t>(now.tv_sec) * 1000 + static_cast<uint64_t>(now.tv_nsec) / 1000000;
}

bool TPosixHost::ShowProgress(const char* AppName, unsigned Percent) noexcept {
  return Progress.Show(AppName, Percent);
}
void TPosixHost::UpdateProgress(unsigned Percent) noexcept { Progress.Update(Percent); }
void TPosixHost::CloseProgress() noexcept { Progress.Close(); }

bool TPosixProgress::Show(const char* appName, unsigned percent) noexcept {
  Close();
  Name = appName;
  const bool terminal = ::isatty(STDERR_FILENO) == 1;
  char path[PATH_MAX];
  TProgressView view = ChooseProgressView(FindBoxDialogProgram(path), terminal);
  // A dialog that cannot be started leaves the terminal, if there is one.
  if (view == TProgressView::ZenityDialog && !StartDialog(path, percent))
    view = ChooseProgressView(TDialogProgram::None, terminal);
  View = view;
  Shown = percent;
  if (View == TProgressView::TerminalLine) DrawLine(percent);
  return View != TProgressView::None;
}

void TPosixProgress::Update(unsigned percent) noexcept {
  if (percent == Shown) return;
  Shown = percent;
  if (View == TProgressView::TerminalLine) DrawLine(percent);
  if (View == TProgressView::ZenityDialog) FeedDialog(percent);
}

void TPosixProgress::Close() noexcept {
  if (View == TProgressView::TerminalLine && Drawn > 0 && OwnsTerminal()) {
    char blank[1 + ProgressLineMax + 1];
    blank[0] = '\r';
    memset(blank + 1, ' ', Drawn);
    blank[Drawn + 1] = '\r';
    WriteWhole(STDERR_FILENO, blank, Drawn + 2);
  }
  if (View == TProgressView::ZenityDialog) EndDialog();
  View = TProgressView::None;
  Drawn = 0;
}

void TPosixProgress::DrawLine(unsigned percent) noexcept {
  if (!OwnsTerminal()) return;
  // Back to the line's start, the line, and blanks over what a longer one left there.
  char text[1 + 2 * ProgressLineMax];
  text[0] = '\r';
  size_t size = BuildProgressLine(Name, percent, TerminalColumns(), text + 1);
  size_t end = 1 + size;
  if (Drawn > size) {
    memset(text + end, ' ', Drawn - size);
    end += Drawn - size;
  } else {
    Drawn = size;
  }
  // A line that cannot be written is not shown; nothing else depends on it.
  WriteWhole(STDERR_FILENO, text, end);
}

bool TPosixProgress::StartDialog(const char* path, unsigned percent) noexcept {
  // A socket rather than a pipe: a send to a dialog that has gone fails with EPIPE instead of
  // raising SIGPIPE, and one that would wait for a dialog that stopped reading is dropped.
  int ends[2];
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0) return false;
  TFd ours(ends[0]), theirs(ends[1]);
  TDialogFiles files(theirs.Get());
  if (files.Get() == nullptr) return false;
  TProgressDialogArgs args;
  BuildProgressDialogArgs(path, Name, percent, args);
  // Not awaited as a box is, under the setup program's signal rules: the extraction goes on,
  // and a signal ends it as before. The dialog is in the loader's process group, so a Ctrl-C
  // on the terminal ends it too; the loader's end closes its input, which ends it as well.
  pid_t pid = -1;
  if (::posix_spawn(&pid, path, files.Get(), nullptr, const_cast<char* const*>(args.Items), environ) != 0)
    return false;
  Feed = std::move(ours);
  Dialog = pid;
  return true;
}

void TPosixProgress::FeedDialog(unsigned percent) noexcept {
  if (!Feed.IsOpen()) return;
  char line[8];
  size_t size = ProgressDialogLine(percent, line);
  ssize_t sent;
  do {
    sent = ::send(Feed.Get(), line, size, MSG_NOSIGNAL | MSG_DONTWAIT);
  } while (sent < 0 && errno == EINTR);
  if (sent == static_cast<ssize_t>(size) || (sent < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))) return;
  // Gone, or so far behind that a line would be split: nothing more is sent.
  Feed.Close();
}

void TPosixProgress::EndDialog() noexcept {
  Feed.Close();
  // Its input has ended: zenity (--auto-close) goes by itself.
  bool gone = false;
  for (int i = 0; i < DialogEndPolls && !gone; ++i) {
    int status;
    pid_t got = ::waitpid(Dialog, &status, WNOHANG);
    // ECHILD: reaped already, by a SIGCHLD ignored.
    gone = got == Dialog || (got < 0 && errno != EINTR);
    if (!gone) {
      struct timespec pause = {0, DialogEndPollNs};
      ::nanosleep(&pause, nullptr);
    }
  }
  if (!gone) {
    ::kill(Dialog, SIGKILL);
    int status;
    while (::waitpid(Dialog, &status, 0) < 0 && errno == EINTR) {
    }
  }
  Dialog = -1;
}
