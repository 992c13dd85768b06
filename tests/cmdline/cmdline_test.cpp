#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "host/fake/fake_host.h"
#include "host/host.h"
#include "loader/cmdline.h"
#include "loader/crt_args.h"
#include "tests/cmdline/crt_reference.h"
#include "runtime/short_string.h"

namespace {

// The text with its control bytes spelled out, so that a failing row can be told apart.
std::string Shown(const std::string& text) {
  std::string out = "[";
  for (unsigned char c : text) {
    if (c < 0x20 || c >= 0x7F) {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02X", c);
      out += hex;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out + "]";
}

struct TCmdLineRow {
  std::string Tail;
  std::string CmdTail;
  std::vector<std::string> Params;
  bool SwitchSP;
};

// Every row of the worked examples: raw tail, GetCmdTail, the parameters in order, and
// SwitchPresent("SP-"); the count is the number of parameters.
const TCmdLineRow WorkedExamples[] = {
    {"", "", {}, false},
    {"   \t", "", {}, false},
    {"/SP-", "/SP-", {"/SP-"}, true},
    {"   /sp-   foo  ", "/sp-   foo  ", {"/sp-", "foo"}, true},
    {"\"C:\\My Dir\\a.txt\" /x", "\"C:\\My Dir\\a.txt\" /x", {"C:\\My Dir\\a.txt", "/x"}, false},
    {"a\"b c\"d e", "a\"b c\"d e", {"ab cd", "e"}, false},
    {"\"ab\"cd\"ef\"", "\"ab\"cd\"ef\"", {"abcdef"}, false},
    {"a\"\"b", "a\"\"b", {"ab"}, false},
    {"a \"\" b", "a \"\" b", {"a", "b"}, false},
    {"\"\" x", "\"\" x", {"x"}, false},
    {"\"\"\"\"", "\"\"\"\"", {}, false},
    {"\"\"\" x", "\"\"\" x", {" x"}, false},
    {"\" \"", "\" \"", {" "}, false},
    {"abc\"", "abc\"", {"abc"}, false},
    {"\"abc def", "\"abc def", {"abc def"}, false},
    {"x\ty\r\nz", "x\ty\r\nz", {"x", "y", "z"}, false},
    {"\"/SP-\"", "\"/SP-\"", {"/SP-"}, true},
    {"/S\"P\"-", "/S\"P\"-", {"/SP-"}, true},
    {"/sP-", "/sP-", {"/sP-"}, true},
    {"-SP-", "-SP-", {"-SP-"}, false},
    {"/SP", "/SP", {"/SP"}, false},
    {"/SP-x", "/SP-x", {"/SP-x"}, false},
    {"//SP-", "//SP-", {"//SP-"}, false},
};

// Further edges, checked the same way.
const TCmdLineRow FurtherEdges[] = {
    // A carriage return in front stays in the tail; the scan passes over it. The setup
    // program's C runtime does not, and sees "\r/SP-": no switch (see below).
    {"\r/SP-", "\r/SP-", {"/SP-"}, false},
    {"\t \r\n", "\r\n", {}, false},
    // Bytes from 0x80 up are ordinary characters and fold with nothing.
    {"\xE4\xF6\xFC /\xC4", "\xE4\xF6\xFC /\xC4", {"\xE4\xF6\xFC", "/\xC4"}, false},
    {"/SP\xAD", "/SP\xAD", {"/SP\xAD"}, false},
    // Only a single quote is left at the very end: no further parameter.
    {"a \"", "a \"", {"a"}, false},
    {"x \"\"\"\" y", "x \"\"\"\" y", {"x", "y"}, false},
    {"/SP- /SP-", "/SP- /SP-", {"/SP-", "/SP-"}, true},
};

void CheckRow(const TCmdLineRow& row) {
  SCOPED_TRACE("raw command tail " + Shown(row.Tail));
  TFakeHost host;
  host.Tail = row.Tail;
  host.OwnPath = "/dist/own path.exe";
  THostScope scope(host);

  EXPECT_EQ(std::string(GetCmdTail().view()), row.CmdTail);
  auto n = static_cast<int16_t>(row.Params.size());
  EXPECT_EQ(ParamCount(), n);
  for (int16_t i = 1; i <= n; ++i) EXPECT_EQ(Shown(std::string(ParamStr(i).view())), Shown(row.Params[i - 1])) << i;
  EXPECT_TRUE(ParamStr(static_cast<int16_t>(n + 1)).empty());
  EXPECT_TRUE(ParamStr(-1).empty());
  EXPECT_EQ(std::string(ParamStr(0).view()), "/dist/own path.exe");
  EXPECT_EQ(SwitchPresent("SP-"), row.SwitchSP);
}

}  // namespace

TEST(CommandLine, WorkedExamples) {
  for (const TCmdLineRow& row : WorkedExamples) CheckRow(row);
}

TEST(CommandLine, FurtherEdges) {
  for (const TCmdLineRow& row : FurtherEdges) CheckRow(row);
}

// The same tail under the loader's scan and under the C runtime's rules, by which the setup
// program splits it (the loader's implementation, and the reference written from the rules):
// the switch counts only where both see it whole, so that no argument the setup program takes
// for one can carry it.
TEST(CommandLine, TheSwitchCountsOnlyWhereTheCRuntimeSeesItWholeToo) {
  struct Row {
    std::string Tail;
    std::vector<std::string> Scanned, Split;
    bool SwitchSP;
  } rows[] = {
      {"/SP-", {"/SP-"}, {"/SP-"}, true},
      {"x /sp- \"y z\"", {"x", "/sp-", "y z"}, {"x", "/sp-", "y z"}, true},
      {"\"/SP-\"", {"/SP-"}, {"/SP-"}, true},
      {"/S\"P\"-", {"/SP-"}, {"/SP-"}, true},
      {"/SP-\"\"", {"/SP-"}, {"/SP-"}, true},
      {"\"/SP-", {"/SP-"}, {"/SP-"}, true},
      {"/SP-\t\"x\"", {"/SP-", "x"}, {"/SP-", "x"}, true},
      // An escaped quote: the scan splits where the C runtime does not, and the other way round.
      {"\"x\\\" /SP-\"", {"x\\", "/SP-"}, {"x\" /SP-"}, false},
      {"x\\\" /SP-", {"x\\ /SP-"}, {"x\"", "/SP-"}, false},
      {"\\\"/SP-\\\"", {"\\/SP-\\"}, {"\"/SP-\""}, false},
      // Two backslashes before a quote are one, and the quote opens a quoted part.
      {"a\\\\\" /SP-\"", {"a\\\\ /SP-"}, {"a\\ /SP-"}, false},
      {"\\\\\\\\\"/SP-\"", {"\\\\\\\\/SP-"}, {"\\\\/SP-"}, false},
      // Two quotes within a quoted part: one quote, and the part ends.
      {"\"a\"\" /SP-", {"a /SP-"}, {"a\"", "/SP-"}, false},
      {"\"a\"\"\" /SP-\"", {"a", "/SP-"}, {"a\" /SP-"}, false},
      {"x\"/SP- y\"", {"x/SP- y"}, {"x/SP- y"}, false},
      // The scan splits at every control byte, the C runtime at blanks and tabs alone.
      {"/SP-\x01", {"/SP-"}, {"/SP-\x01"}, false},
      {"x\r\n/SP-", {"x", "/SP-"}, {"x\r\n/SP-"}, false},
      {"/SP-\\", {"/SP-\\"}, {"/SP-\\"}, false},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE("raw command tail " + Shown(r.Tail));
    TFakeHost host;
    host.Tail = r.Tail;
    THostScope scope(host);
    std::vector<std::string> scanned;
    for (int16_t i = 1; i <= ParamCount(); ++i) scanned.emplace_back(ParamStr(i).view());
    EXPECT_EQ(scanned, r.Scanned);
    std::vector<std::string> split;
    TShortString arg;
    for (const char* p = r.Tail.c_str(); (p = ScanCrtArgument(p, arg)) != nullptr;) split.emplace_back(arg.view());
    EXPECT_EQ(split, r.Split);
    EXPECT_EQ(crt_reference::Arguments(r.Tail), r.Split);
    EXPECT_EQ(SwitchPresent("SP-"), r.SwitchSP);
  }
}

// The loader's scanner and the reference agree on every text of up to five characters made of
// a blank, a tab, a backslash, a quote and a letter.
TEST(CommandLine, TheCRuntimeRulesAgreeWithTheReferenceOnEveryShortText) {
  const char alphabet[] = {' ', '\t', '\\', '"', 'a'};
  std::string text;
  std::vector<size_t> digits;
  for (size_t length = 0; length <= 5; ++length) {
    digits.assign(length, 0);
    for (;;) {
      text.clear();
      for (size_t d : digits) text += alphabet[d];
      std::vector<std::string> split;
      TShortString arg;
      for (const char* p = text.c_str(); (p = ScanCrtArgument(p, arg)) != nullptr;) split.emplace_back(arg.view());
      ASSERT_EQ(split, crt_reference::Arguments(text)) << Shown(text);
      size_t i = 0;
      while (i < length && ++digits[i] == sizeof alphabet) digits[i++] = 0;
      if (i == length) break;
    }
  }
}

// Where the host hands its parameters over as elements, each element is one parameter, whole:
// nothing is scanned, split at blanks or joined across quotes, and an empty one counts.
TEST(CommandLine, ElementsAreParametersAsTheyStand) {
  struct Row {
    std::vector<std::string> Args;
    bool SwitchSP;
  } rows[] = {
      {{}, false},
      {{"/SP-"}, true},
      {{"x", "", "/sp-"}, true},
      {{"\"/SP-\""}, false},
      {{"/S\"P\"-"}, false},
      {{"/NAME=x\" \"/SP-"}, false},
      {{"a b", "\t", ""}, false},
      {{"-SP-", "/SP", "/SP-x", "//SP-", " /SP-"}, false},
      {{"\xE4", "/SP\xAD"}, false},
      // Compared whole: an element that a cut at 255 would make the switch is not.
      {{"/SP-" + std::string(300, 'x')}, false},
  };
  for (const Row& r : rows) {
    TFakeHost host;
    host.Tail = "/SP- ignored";
    host.Args = r.Args;
    THostScope scope(host);
    auto n = static_cast<int16_t>(r.Args.size());
    EXPECT_EQ(ParamCount(), n);
    for (int16_t i = 1; i <= n; ++i)
      EXPECT_EQ(std::string(ParamStr(i).view()), r.Args[i - 1].substr(0, 255)) << Shown(r.Args[i - 1]);
    EXPECT_TRUE(ParamStr(static_cast<int16_t>(n + 1)).empty());
    EXPECT_TRUE(ParamStr(-1).empty());
    EXPECT_EQ(SwitchPresent("SP-"), r.SwitchSP) << (r.Args.empty() ? "" : Shown(r.Args.back()));
  }
}

TEST(CommandLine, SwitchOfHighBytesMatchesOnlyTheSameBytes) {
  TFakeHost host;
  host.Tail = "/\xE4";
  THostScope scope(host);
  EXPECT_TRUE(SwitchPresent("\xE4"));
  EXPECT_FALSE(SwitchPresent("\xC4"));
}

TEST(ScanParam, StopsOnTheByteThatEndedTheParameter) {
  struct Row {
    std::string Text;
    std::string Param;
    size_t Stop;
  } rows[] = {
      {"ab cd", "ab", 2},  {"  ab", "ab", 4},   {"\"ab", "ab", 3},       {"\"a b\"c d", "a bc", 6},
      {"", "", 0},         {"  \"", "", 3},     {"\"\"\"\"", "", 4},     {"\"\" \"\"x", "x", 6},
  };
  for (const Row& r : rows) {
    TShortString param;
    const char* stop = ScanParam(r.Text.c_str(), param);
    EXPECT_EQ(std::string(param.view()), r.Param) << Shown(r.Text);
    EXPECT_EQ(static_cast<size_t>(stop - r.Text.c_str()), r.Stop) << Shown(r.Text);
  }
}

TEST(ScanParam, CutsAt255AndCollectsAtMost4096) {
  std::string text(5000, 'a');
  text += " b";
  TShortString param;
  const char* stop = ScanParam(text.c_str(), param);
  EXPECT_EQ(std::string(param.view()), std::string(255, 'a'));
  // The collection area is full after 4096 characters; the rest is the next parameter.
  EXPECT_EQ(stop - text.c_str(), 4096);
  stop = ScanParam(stop, param);
  EXPECT_EQ(std::string(param.view()), std::string(255, 'a'));
  EXPECT_EQ(stop - text.c_str(), 5000);
  stop = ScanParam(stop, param);
  EXPECT_EQ(std::string(param.view()), "b");

  std::string quoted = "\"" + std::string(300, 'q') + "\" x";
  stop = ScanParam(quoted.c_str(), param);
  EXPECT_EQ(std::string(param.view()), std::string(255, 'q'));
  EXPECT_EQ(*stop, ' ');
}
