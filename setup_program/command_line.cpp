#include "setup_program/setup_file.h"

namespace setup_program {

namespace {

[[noreturn]] void Refuse(const std::string& what) {
  throw ESetupProgramError(TError::CommandLine,
                           "not the setup loader's command line (" + what +
                               "); the loader starts a setup program as: PROGRAM /SL DISTFILE OFFSET0 OFFSET1 [PARAMETERS...]");
}

// The loader writes the offsets as signed 32-bit numbers: "-1" and "4294967295" both are
// 0xFFFFFFFF. Digits only, an optional "-" in front, nothing else.
uint32_t ParseOffset(const std::string& text, const char* name) {
  size_t i = 0;
  const bool negative = !text.empty() && text[0] == '-';
  if (negative) i = 1;
  if (i == text.size() || text.size() - i > 10) Refuse(std::string(name) + " is not a decimal number: \"" + text + "\"");
  uint64_t v = 0;
  for (; i < text.size(); ++i) {
    if (text[i] < '0' || text[i] > '9') Refuse(std::string(name) + " is not a decimal number: \"" + text + "\"");
    v = v * 10 + static_cast<uint64_t>(text[i] - '0');
  }
  if (negative ? v > 0x80000000u : v > 0xFFFFFFFFu) Refuse(std::string(name) + " lies outside 32 bits: " + text);
  return negative ? static_cast<uint32_t>(0x100000000u - v) : static_cast<uint32_t>(v);
}

}  // namespace

TSetupCommandLine ParseSetupCommandLine(const std::vector<std::string>& Args) {
  if (Args.size() < 4) Refuse(std::to_string(Args.size()) + " item" + (Args.size() == 1 ? "" : "s") + ", fewer than four");
  if (Args[0] != "/SL") Refuse("it does not begin with /SL");
  TSetupCommandLine c;
  c.DistPath = Args[1];
  if (c.DistPath.empty()) Refuse("the distribution file's path is empty");
  c.Offset0 = ParseOffset(Args[2], "Offset0");
  c.Offset1 = ParseOffset(Args[3], "Offset1");
  c.Params.assign(Args.begin() + 4, Args.end());
  return c;
}

TSetupCommandLine ParseSetupCommandLine(int Argc, const char* const* Argv) {
  std::vector<std::string> args;
  for (int i = 1; i < Argc && Argv != nullptr; ++i) {
    if (Argv[i] == nullptr) break;
    args.emplace_back(Argv[i]);
  }
  return ParseSetupCommandLine(args);
}

}  // namespace setup_program
