// The C runtime's rules for a command line, as the loader applies them to its own tail before it
// takes /SP- (loader/crt_args.h) and as the tests' reference writes them down, against the
// system's own CommandLineToArgvW: every text of up to five characters made of a blank, a tab,
// a backslash, a quote and a letter, behind a program's name.
#define WIN32_LEAN_AND_MEAN
#define NOMINMAX
#include <windows.h>
#include <shellapi.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "loader/crt_args.h"
#include "tests/cmdline/crt_reference.h"

namespace {

// The arguments behind the program's name, as the system splits "prog.exe " and the text.
std::vector<std::string> SystemArguments(const std::string& text) {
  std::wstring line = L"prog.exe ";
  for (char c : text) line += static_cast<wchar_t>(static_cast<unsigned char>(c));
  int count = 0;
  LPWSTR* argv = ::CommandLineToArgvW(line.c_str(), &count);
  std::vector<std::string> args;
  if (argv == nullptr) return {"(CommandLineToArgvW failed)"};
  for (int i = 1; i < count; ++i) {
    std::string arg;
    for (const wchar_t* p = argv[i]; *p != 0; ++p) arg += static_cast<char>(*p);
    args.push_back(arg);
  }
  ::LocalFree(argv);
  return args;
}

std::vector<std::string> LoaderArguments(const std::string& text) {
  std::vector<std::string> args;
  TShortString arg;
  for (const char* p = text.c_str(); (p = ScanCrtArgument(p, arg)) != nullptr;) args.emplace_back(arg.view());
  return args;
}

TEST(Win32CommandLine, TheCRuntimeRulesAreTheSystems) {
  const char alphabet[] = {' ', '\t', '\\', '"', 'a'};
  std::vector<size_t> digits;
  std::string text;
  for (size_t length = 0; length <= 5; ++length) {
    digits.assign(length, 0);
    for (;;) {
      text.clear();
      for (size_t d : digits) text += alphabet[d];
      const std::vector<std::string> system = SystemArguments(text);
      ASSERT_EQ(crt_reference::Arguments(text), system) << "[" << text << "]";
      ASSERT_EQ(LoaderArguments(text), system) << "[" << text << "]";
      size_t i = 0;
      while (i < length && ++digits[i] == sizeof alphabet) digits[i++] = 0;
      if (i == length) break;
    }
  }
  // The text that hid /SP- in one argument.
  EXPECT_EQ(SystemArguments("\"x\\\" /SP-\""), std::vector<std::string>{"x\" /SP-"});
}

}  // namespace
