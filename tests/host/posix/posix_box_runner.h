// Shows one message box on the real POSIX host with standard input and standard error of the
// test's choosing.
#pragma once

#include <unistd.h>

#include <string>

#include "host/posix/posix_desktop_dialog.h"
#include "host/posix/posix_host.h"

struct TBoxResult {
  TAnswer Answer;  // the question's; NotAsked for the error box, which has none
  std::string Err;
};

// Which box: the question (Ask) or the error (ShowError).
enum class TBox { Question, Error };

// For ShowBox: standard input closed, then reserved as at the loader's start.
constexpr int ClosedInput = -1;

// Shows the box with standard input on `input` (or ClosedInput) and standard error caught;
// both are given back afterwards. Returns the answer and what standard error got.
inline TBoxResult ShowBox(int input, const char* text, const char* caption, TBox box) {
  int err[2];
  if (::pipe(err) != 0) return {TAnswer::NotAsked, "no pipe"};
  int savedIn = ::dup(STDIN_FILENO), savedErr = ::dup(STDERR_FILENO);
  if (input == ClosedInput) {
    ::close(STDIN_FILENO);
    ReserveStandardStreams();
  } else {
    ::dup2(input, STDIN_FILENO);
  }
  ::dup2(err[1], STDERR_FILENO);
  TPosixHost host(0, nullptr);
  TAnswer answer = TAnswer::NotAsked;
  if (box == TBox::Question) {
    answer = host.Ask(text, caption);
  } else {
    host.ShowError(text, caption);
  }
  ::dup2(savedIn, STDIN_FILENO);
  ::dup2(savedErr, STDERR_FILENO);
  for (int fd : {savedIn, savedErr, err[1]}) ::close(fd);
  std::string out;
  char buf[512];
  ssize_t n;
  while ((n = ::read(err[0], buf, sizeof buf)) > 0) out.append(buf, static_cast<size_t>(n));
  ::close(err[0]);
  return {answer, out};
}
