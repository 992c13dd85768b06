#include "tools/demo-setup/setup_args.h"

namespace demo_setup {

namespace {

// "-1" and "4294967295" both give 0xFFFFFFFF: the loader writes the offsets signed.
uint32_t ParseOffset(const std::string& text, const char* name) {
  size_t i = 0;
  const bool negative = !text.empty() && text[0] == '-';
  if (negative) i = 1;
  if (i == text.size() || text.size() - i > 10) throw EArgsError(std::string(name) + " is not a number: " + text);
  uint64_t v = 0;
  for (; i < text.size(); ++i) {
    if (text[i] < '0' || text[i] > '9') throw EArgsError(std::string(name) + " is not a number: " + text);
    v = v * 10 + static_cast<uint64_t>(text[i] - '0');
  }
  if (negative ? v > 0x80000000u : v > 0xFFFFFFFFu) throw EArgsError(std::string(name) + " is out of range: " + text);
  return negative ? static_cast<uint32_t>(0x100000000u - v) : static_cast<uint32_t>(v);
}

bool StartsWithNoCase(const std::string& s, const char* prefix) {
  for (size_t i = 0; prefix[i] != '\0'; ++i) {
    if (i >= s.size()) return false;
    char c = s[i];
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    if (c != prefix[i]) return false;
  }
  return true;
}

}  // namespace

TSetupArgs ParseSetupArgs(const std::vector<std::string>& Args) {
  if (Args.size() < 4 || Args[0] != "/SL")
    throw EArgsError("this program is started by the setup loader, as: demo-setup /SL DISTFILE OFFSET0 OFFSET1 [/DIR=PATH]");
  TSetupArgs a;
  a.DistPath = Args[1];
  a.Offset0 = ParseOffset(Args[2], "Offset0");
  a.Offset1 = ParseOffset(Args[3], "Offset1");
  bool haveDir = false;
  for (size_t i = 4; i < Args.size(); ++i) {
    if (!StartsWithNoCase(Args[i], "/DIR=")) continue;  // the loader's own switches, such as /SP-
    if (haveDir) throw EArgsError("/DIR= is given twice");
    a.TargetDir = Args[i].substr(5);
    if (a.TargetDir.empty()) throw EArgsError("/DIR= needs a folder");
    haveDir = true;
  }
  return a;
}

}  // namespace demo_setup
