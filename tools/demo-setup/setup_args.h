// The command line the loader gives a setup program: "/SL", the distribution file's path,
// Offset0 and Offset1 in decimal (signed 32-bit as the loader writes them), then the loader's
// own parameters, of which demo-setup reads /DIR=PATH.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

namespace demo_setup {

struct TSetupArgs {
  std::string DistPath;
  uint32_t Offset0 = 0;
  uint32_t Offset1 = 0;
  std::string TargetDir;  // empty: a new folder named after the application
};

class EArgsError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Args are argv[1..]. Throws EArgsError.
TSetupArgs ParseSetupArgs(const std::vector<std::string>& Args);

}  // namespace demo_setup
