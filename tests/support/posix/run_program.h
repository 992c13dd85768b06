// Runs a real program (distpack, demo-setup, the loader) as a child process and collects what
// it says and how it ends.
#pragma once

#include <map>
#include <string>
#include <vector>

struct TRunResult {
  int ExitCode = -1;  // 128 + the signal's number when it was killed
  std::string Out, Err;
};

struct TRunOptions {
  std::string Stdin;  // fed to the program, then end of input
  std::string Cwd;    // empty: the test's own
  std::map<std::string, std::string> Env;  // set on top of the test's environment
  unsigned long long FileSizeLimit = 0;    // RLIMIT_FSIZE for the program; 0: none
  bool StdoutGone = false;                 // standard output a pipe whose reader has gone
};

TRunResult RunProgram(const std::vector<std::string>& argv, const TRunOptions& options = {});

// Starts a program with its output thrown away and returns at once; WaitProgram gives its exit
// code as RunProgram does.
int StartProgram(const std::vector<std::string>& argv);
int WaitProgram(int pid);
