// Fuzz target: any bytes as a setup program's command line, its items split at NUL bytes, parsed
// by the setup programs' library. It accepts exactly what the loader writes: "/SL", a path that
// is not empty and two decimal 32-bit numbers; what it accepts reads back as given (an offset
// written again in the loader's signed decimal form is the item itself, or the same number
// unsigned), and everything else is refused with the command-line code, never a crash.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "setup_program/setup_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace setup_program;
  std::vector<std::string> args(1);
  for (size_t i = 0; i < size; ++i) {
    if (data[i] == 0) args.emplace_back();
    else args.back() += static_cast<char>(data[i]);
  }
  try {
    const TSetupCommandLine c = ParseSetupCommandLine(args);
    if (args.size() < 4 || args[0] != "/SL" || c.DistPath != args[1] || c.DistPath.empty()) std::abort();
    const uint32_t offsets[2] = {c.Offset0, c.Offset1};
    for (int k = 0; k < 2; ++k) {
      const std::string& given = args[2 + k];
      const std::string asSigned = std::to_string(static_cast<int32_t>(offsets[k]));
      const std::string asUnsigned = std::to_string(offsets[k]);
      // Leading zeros read as the number they write.
      size_t digits = given[0] == '-' ? 1 : 0;
      std::string trimmed = given.substr(0, digits);
      while (digits + 1 < given.size() && given[digits] == '0') ++digits;
      trimmed += given.substr(digits);
      if (trimmed == "-0") trimmed = "0";
      if (trimmed != asSigned && trimmed != asUnsigned) std::abort();
    }
    if (c.Params != std::vector<std::string>(args.begin() + 4, args.end())) std::abort();
  } catch (const ESetupProgramError& e) {
    if (e.Code() != TError::CommandLine) std::abort();
  }
  return 0;
}
