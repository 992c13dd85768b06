// The progress line as a user at a terminal sees it: the real loader and one whose reads are
// slow (slow_loader), run on a pseudo-terminal of their own as its foreground job, with a setup
// program that writes one line. What reaches the terminal is played on a model of its screen
// (a carriage return goes back to the line's start, characters overwrite), so that a line left
// behind, or the next output not starting on a clean line, shows.
#include <gtest/gtest.h>

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <random>
#include <string>
#include <vector>

#include "loader/exit_code.h"
#include "runtime/exit_code.h"
#include "tests/support/posix/posix_test_support.h"
#include "tests/support/posix/run_program.h"
#include "tests/support/temp_dir.h"
#include "writer/dist_writer.h"

namespace {

const char SetupSays[] = "the setup program runs";
const char Corrupted[] = "Error: The setup files are corrupted. Please obtain a new copy of the program.";

// A script that says one line, behind which lie 1.6 MB that never compress (and that the shell
// never reads): 50 reads of the stream, 25 ms each for the slow loader.
writer::TBytes SetupProgram() {
  std::string script = std::string("#!/bin/sh\necho '") + SetupSays + "'\nexit 0\n";
  writer::TBytes program(script.begin(), script.end());
  std::mt19937 random(15);
  for (int i = 0; i < 1600000; ++i) program.push_back(static_cast<uint8_t>(random()));
  return program;
}

struct TTerminalRun {
  int Status = -1;
  std::string Output;  // every byte the terminal got
  std::vector<std::string> Screen;  // its lines at the end, blanks at their ends taken away
};

std::vector<std::string> Play(const std::string& output) {
  std::vector<std::string> lines(1);
  size_t column = 0;
  for (char c : output) {
    if (c == '\r') {
      column = 0;
    } else if (c == '\n') {
      lines.emplace_back();
      column = 0;
    } else {
      std::string& line = lines.back();
      if (line.size() <= column) line.resize(column + 1, ' ');
      line[column++] = c;
    }
  }
  for (std::string& line : lines) line.erase(line.find_last_not_of(' ') + 1);
  while (!lines.empty() && lines.back().empty()) lines.pop_back();
  return lines;
}

class TerminalProgress : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(::mkdir(TmpDir.c_str(), 0700), 0); }

  std::string Make(const char* stub, const std::string& name, bool damaged = false) {
    writer::TDistPlan plan = writer::SimpleDistribution(writer::ReadFileBytes(stub), Program, "Big Demo", true);
    plan.SetupLevel = 0;
    if (damaged) plan.AdlerEXE = 1;
    std::string path = Root.File(name);
    writer::WriteFileBytes(path, writer::BuildDistribution(plan), true);
    return path;
  }

  // Runs the file on an 80-column terminal, with standard error there too unless errFile names
  // a file for it. With interrupt, Ctrl-C is typed once the progress line is there.
  TTerminalRun Run(const std::string& path, const std::string& errFile = "", bool interrupt = false) {
    std::vector<std::string> env = {"TMPDIR=" + TmpDir, "SLOW_LOADER_READ_MS=25", "PATH=/usr/bin:/bin", "TERM=xterm"};
    // Through the emulator where the tests run under one.
    std::vector<std::string> command = EmulatedCommand({path, "/SP-"});
    std::vector<char*> argv = VectorOf(command), envp = VectorOf(env);
    struct winsize size = {24, 80, 0, 0};
    int master = -1;
    pid_t child = ::forkpty(&master, nullptr, nullptr, &size);
    if (child == 0) {
      if (!errFile.empty()) {
        int err = ::open(errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        ::dup2(err, STDERR_FILENO);
      }
      ::execve(argv[0], argv.data(), envp.data());
      ::_exit(127);
    }
    TTerminalRun run;
    if (child < 0) return run;
    bool typed = false;
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    for (;;) {
      pollfd p = {master, POLLIN, 0};
      if (::poll(&p, 1, 100) < 0 && errno != EINTR) break;
      char buf[4096];
      ssize_t n = (p.revents & (POLLIN | POLLHUP)) != 0 ? ::read(master, buf, sizeof buf) : 0;
      // EIO: every program on the terminal has closed it.
      if (n < 0 && errno != EINTR) break;
      if (n > 0) run.Output.append(buf, static_cast<size_t>(n));
      if (interrupt && !typed && run.Output.find("Setup: extracting") != std::string::npos) {
        typed = ::write(master, "\x03", 1) == 1;
      }
      if (std::chrono::steady_clock::now() > until) ::kill(child, SIGKILL);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    ::close(master);
    run.Status = ExitCodeOf(status);
    run.Screen = Play(run.Output);
    return run;
  }

  TTempDir Root;
  std::string TmpDir = Root.File("tmp");
  writer::TBytes Program = SetupProgram();
};

TEST_F(TerminalProgress, ALongExtractionShowsTheLineAndErasesItBeforeTheSetupProgramWrites) {
  TTerminalRun run = Run(Make(SLOW_LOADER_PATH, "slow"));
  EXPECT_EQ(run.Status, 0);
  EXPECT_NE(run.Output.find("\rSetup: extracting Big Demo "), std::string::npos) << run.Output;
  EXPECT_NE(run.Output.find("% [#"), std::string::npos) << run.Output;
  EXPECT_EQ(run.Screen, std::vector<std::string>{SetupSays}) << run.Output;
  EXPECT_TRUE(Entries(TmpDir).empty());
}

TEST_F(TerminalProgress, AShortExtractionShowsNothing) {
  TTerminalRun run = Run(Make(LOADER_PATH, "quick"));
  EXPECT_EQ(run.Status, 0);
  EXPECT_EQ(run.Output, std::string(SetupSays) + "\r\n");
}

TEST_F(TerminalProgress, NothingIsWrittenWhenStandardErrorIsAFile) {
  std::string errFile = Root.File("stderr");
  TTerminalRun run = Run(Make(SLOW_LOADER_PATH, "slow"), errFile);
  EXPECT_EQ(run.Status, 0);
  EXPECT_EQ(run.Output, std::string(SetupSays) + "\r\n");
  EXPECT_EQ(ReadText(errFile), "");
}

TEST_F(TerminalProgress, AnErrorAfterTheLineStartsOnACleanLine) {
  TTerminalRun run = Run(Make(SLOW_LOADER_PATH, "damaged", true));
  EXPECT_EQ(run.Status, ExitErrorBox);
  EXPECT_NE(run.Output.find("\rSetup: extracting Big Demo "), std::string::npos) << run.Output;
  EXPECT_EQ(run.Screen, std::vector<std::string>{Corrupted}) << run.Output;
  EXPECT_TRUE(Entries(TmpDir).empty());
}

TEST_F(TerminalProgress, CtrlCWhileTheLineIsUpRemovesTheFileAsBefore) {
  TTerminalRun run = Run(Make(SLOW_LOADER_PATH, "slow"), "", true);
  EXPECT_EQ(run.Status, ExitBySignal(SIGINT));
  EXPECT_EQ(run.Output.find(SetupSays), std::string::npos);
  EXPECT_TRUE(Entries(TmpDir).empty());
}

}  // namespace
