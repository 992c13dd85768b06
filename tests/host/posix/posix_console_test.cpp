// Message boxes on a terminal: what goes to standard error and how an answer line is read.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <tuple>

#include "host/host.h"
#include "host/posix/posix_host.h"
#include "tests/host/posix/posix_box_runner.h"

namespace {

// Runs one box with `input` on standard input; returns the answer and what standard error got.
std::pair<TAnswer, std::string> RunBox(const std::string& input, TBox style, bool closeInput = true,
                                   const char* text = "This will install X. Do you wish to continue?") {
  int in[2];
  EXPECT_EQ(::pipe(in), 0);
  EXPECT_EQ(::write(in[1], input.data(), input.size()), static_cast<ssize_t>(input.size()));
  if (closeInput) ::close(in[1]);
  TBoxResult box = ShowBox(in[0], text, "Setup", style);
  ::close(in[0]);
  if (!closeInput) ::close(in[1]);
  return {box.Answer, box.Err};
}

TEST(MessageBox, YesNoAsksOnStandardErrorAndReadsOneLine) {
  struct Row {
    std::string input;
    TAnswer answer;
  } rows[] = {
      {"y\n", TAnswer::Yes}, {"Yes please\n", TAnswer::Yes}, {"Y", TAnswer::Yes},  {"n\n", TAnswer::No},   {"\n", TAnswer::No},
      {" y\n", TAnswer::No}, {"yes", TAnswer::Yes},           {"", TAnswer::NotAsked},      {"no\ny\n", TAnswer::No},
  };
  for (const Row& r : rows) {
    auto [answer, err] = RunBox(r.input, TBox::Question);
    EXPECT_EQ(answer, r.answer) << "input: " << r.input;
    // Nothing echoed the answer: the loader ends the line.
    EXPECT_EQ(err, "Setup: This will install X. Do you wish to continue? [y/N] \n");
  }
}

TEST(MessageBox, TheSecondLineIsLeftForTheSetupProgram) {
  int in[2];
  ASSERT_EQ(::pipe(in), 0);
  ASSERT_EQ(::write(in[1], "y\nrest\n", 7), 7);
  ::close(in[1]);
  int savedIn = ::dup(STDIN_FILENO), savedErr = ::dup(STDERR_FILENO);
  int devnull[2];
  ASSERT_EQ(::pipe(devnull), 0);
  ::dup2(in[0], STDIN_FILENO);
  ::dup2(devnull[1], STDERR_FILENO);
  TPosixHost host(0, nullptr);
  EXPECT_EQ(host.Ask("q", "Setup"), TAnswer::Yes);
  char rest[8] = {};
  EXPECT_EQ(::read(STDIN_FILENO, rest, sizeof rest), 5);
  EXPECT_STREQ(rest, "rest\n");
  ::dup2(savedIn, STDIN_FILENO);
  ::dup2(savedErr, STDERR_FILENO);
  for (int fd : {savedIn, savedErr, in[0], devnull[0], devnull[1]}) ::close(fd);
}

TEST(MessageBox, EndlessInputWithoutALineEndIsAnAnswerAllTheSame) {
  auto [answer, err] = RunBox(std::string(1000, 'y'), TBox::Question, /*closeInput=*/false);
  EXPECT_EQ(answer, TAnswer::Yes);
  std::tie(answer, err) = RunBox(std::string(1000, '\0'), TBox::Question, /*closeInput=*/false);
  EXPECT_EQ(answer, TAnswer::No);
}

TEST(MessageBox, ControlBytesOfTheTextNeverReachTheTerminal) {
  auto [answer, err] = RunBox("n\n", TBox::Question, true, "This will install A\x1b[2J\rB\x7f. Go?");
  EXPECT_EQ(err, "Setup: This will install A?[2J?B?. Go? [y/N] \n");
  // C1 controls, raw and in UTF-8, and a right-to-left override.
  std::tie(answer, err) = RunBox("n\n", TBox::Question, true, "This will install A\x9b" "2K\xc2\x9b" "1A\xe2\x80\xae" "B. Go?");
  EXPECT_EQ(err, "Setup: This will install A?2K?1A?B. Go? [y/N] \n");
  // Invisible and direction-changing characters: a zero-width space, the right-to-left and
  // Arabic letter marks, a line separator, a byte-order mark.
  std::tie(answer, err) = RunBox("n\n", TBox::Question, true,
                                 "This will install A\xe2\x80\x8b" "B\xe2\x80\x8f" "C\xd8\x9c" "D\xe2\x80\xa8" "E\xef\xbb\xbf. Go?");
  EXPECT_EQ(err, "Setup: This will install A?B?C?D?E?. Go? [y/N] \n");
}

// With standard error closed the box goes nowhere, and the loader goes on (no SIGPIPE).
TEST(MessageBox, AClosedStandardErrorDoesNotEndTheLoader) {
  pid_t pid = ::fork();
  if (pid == 0) {
    int err[2];
    if (::pipe(err) != 0) ::_exit(90);
    ::close(err[0]);
    ::dup2(err[1], STDERR_FILENO);
    TPosixHost host(0, nullptr);
    host.ShowError("The setup files are corrupted.", "Error");
    ::_exit(7);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  ASSERT_TRUE(WIFEXITED(status)) << "killed by signal " << WTERMSIG(status);
  EXPECT_EQ(WEXITSTATUS(status), 7);
}

TEST(MessageBox, ErrorBoxIsOneLineOnStandardError) {
  auto [answer, err] = RunBox("", TBox::Error);
  (void)answer;
  EXPECT_EQ(err, "Setup: This will install X. Do you wish to continue?\n");
}

}  // namespace
