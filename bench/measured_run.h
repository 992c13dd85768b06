// A program run as a process of its own, timed and with its peak memory, through bench-spawn.
#pragma once

#include <string>
#include <vector>

namespace bench {

struct TMeasuredRun {
  int Exit;      // the exit code, or 128 + the number of the signal that ended it
  long PeakKiB;  // ru_maxrss of it and of every process it waited for
  double Seconds;
};

// Runs Argv (Argv[0] found in PATH when it has no slash) through the bench-spawn program at
// Spawner, with standard input, output and errors from and into the files In, Out and Err
// ("-": as they are), in this process's environment. Raises std::runtime_error when it could
// not be run or measured.
TMeasuredRun RunMeasured(const std::string& Spawner, const std::vector<std::string>& Argv, const std::string& In = "-",
                         const std::string& Out = "-", const std::string& Err = "-");

}  // namespace bench
