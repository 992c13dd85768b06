// The POSIX host's progress display (host/desktop/progress_view.h says which): the line on a
// terminal, or zenity's progress dialog fed through a socket. Nothing of it ever raises, ends the
// loader by SIGPIPE, or waits for a dialog program that has stopped reading.
#pragma once

#include <sys/types.h>

#include <cstddef>

#include "host/desktop/progress_view.h"
#include "platform/posix_fd.h"

class TPosixProgress {
 public:
  TPosixProgress() = default;
  ~TPosixProgress() { Close(); }
  TPosixProgress(const TPosixProgress&) = delete;
  TPosixProgress& operator=(const TPosixProgress&) = delete;

  bool Show(const char* AppName, unsigned Percent) noexcept;
  void Update(unsigned Percent) noexcept;
  // The line is erased (the cursor left at its start); the dialog's input is closed, whereupon
  // it ends by itself, and it is awaited: ended after 2 s when it has not.
  void Close() noexcept;

 private:
  bool StartDialog(const char* Path, unsigned Percent) noexcept;
  void DrawLine(unsigned Percent) noexcept;
  void FeedDialog(unsigned Percent) noexcept;
  void EndDialog() noexcept;

  TProgressView View = TProgressView::None;
  const char* Name = "";
  unsigned Shown = 0;
  // The line: the most columns drawn, which the next line and the erasure cover.
  size_t Drawn = 0;
  // The dialog: the loader's end of its standard input (closed once it stopped reading), its
  // process.
  TFd Feed;
  pid_t Dialog = -1;
};
