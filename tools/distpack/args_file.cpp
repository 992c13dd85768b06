#include "tools/distpack/args_file.h"

#include <cstdint>

#include "tools/common/input_files.h"
#include "tools/distpack/build_options.h"

namespace distpack {

std::vector<std::string> DecodeArgsFile(const std::string& Text, const std::string& Path) {
  std::vector<std::string> args;
  size_t line = 1;
  auto fail = [&](const std::string& why) {
    throw EUsage("the arguments file " + Path + ", line " + std::to_string(line) + ": " + why);
  };
  std::string arg;
  bool open = false;  // an argument has begun on this line
  for (size_t i = 0; i < Text.size(); ++i) {
    const char c = Text[i];
    if (c == '\n') {
      args.push_back(std::move(arg));
      arg.clear();
      open = false;
      ++line;
      continue;
    }
    open = true;
    if (c == '\0') fail("a NUL byte, which no argument can hold");
    if (c != '\\') {
      arg += c;
      continue;
    }
    const char next = i + 1 < Text.size() ? Text[i + 1] : '\0';
    if (next == 'n') {
      arg += '\n';
    } else if (next == '\\') {
      arg += '\\';
    } else {
      fail("a backslash stands for nothing here: \"\\n\" is a line feed, \"\\\\\" a backslash");
    }
    ++i;
  }
  if (open) args.push_back(std::move(arg));
  return args;
}

std::vector<std::string> ReadArgsFile(const std::string& Path) {
  std::string text;
  try {
    tool_os::TInputFile file = tool_os::TInputFile::Open(Path);
    if (file.Id().Kind != tool_os::TEntryKind::File) throw EUsage("cannot read the arguments file " + Path + ": it is not a regular file");
    uint8_t chunk[4096];
    for (size_t got; (got = file.Read(chunk, sizeof chunk)) > 0;) text.append(reinterpret_cast<const char*>(chunk), got);
  } catch (const tool_os::EFileError& e) {
    throw EUsage("cannot read the arguments file " + Path + ": " + e.what());
  }
  return DecodeArgsFile(text, Path);
}

}  // namespace distpack
