#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/fake/fake_host.h"
#include "host/host.h"
#include "loader/launch.h"
#include "loader/setup_params.h"
#include "runtime/short_string.h"
#include "tests/support/failure_of.h"

namespace {

TShortString S(const std::string& s) { return TShortString(std::string_view(s)); }

const char CannotExecute[] = "Unable to execute file in the temporary directory. Setup aborted";
const char ExeCannot[] =
    "The path of this setup file cannot be passed on to the setup program (too long, or holding a quote). Setup aborted";
const char TempCannot[] =
    "The path of the temporary file cannot be passed on to the setup program (too long, or holding a quote). "
    "Setup aborted";
const char ParamsCannot[] =
    "The parameters given to this setup cannot be passed on to the setup program whole (255 characters at most, with "
    "the path of this setup file). Setup aborted";

const std::string Temp = "/tmp/INSa/INS0001.tmp";

// head, then n times c, then tail (built by appending: GCC 12 warns wrongly of "x" + std::string).
std::string Text(const std::string& head, size_t n, char c, const std::string& tail = "") {
  std::string s = head;
  s.append(n, c);
  return s + tail;
}

std::vector<std::string> ItemsOf(const TSetupParams& params) {
  std::vector<std::string> items;
  for (int i = 0; i < params.Count(); ++i) items.emplace_back(params.Item(i));
  return items;
}

// BuildSetupParams on a host whose parameters are one text (tail) or elements (args); the
// failure's text, or "" with the items in items.
std::string Build(TFakeHost& host, const std::string& fileName, const std::string& exePath, uint32_t offset0,
                  uint32_t offset1, std::vector<std::string>& items) {
  THostScope scope(host);
  TSetupParams params;
  std::string failure = FailureOf([&] { BuildSetupParams(S(fileName), S(exePath), offset0, offset1, params); });
  items = ItemsOf(params);
  return failure == "no failure" ? "" : failure;
}

}  // namespace

// Where the command line is one text, the parameters are the flat template's items, the tail
// as it stands: together with the file's name they make the command line byte for byte.
TEST(BuildSetupParams, AsOneTextTheyFillTheTemplate) {
  struct Row {
    std::string FileName, ExePath;
    uint32_t Offset0, Offset1;
    std::string Tail, Line;
  } rows[] = {
      {"C:\\TEMP\\X.TMP", "C:\\DIST\\LOADER.EXE", 309667, 40372, "/SP-",
       "C:\\TEMP\\X.TMP /SL C:\\DIST\\LOADER.EXE 309667 40372 /SP-"},
      // An empty tail leaves the blank after the second number.
      {Temp, "/dist/setup.exe", 1, 2, "", Temp + " /SL /dist/setup.exe 1 2 "},
      // The tail is passed on as it stands, less its leading blanks: quotes, double and trailing
      // blanks, the switch.
      {Temp, "/d/s", 0, 0, "  /SP-  \"a b\"  ", Temp + " /SL /d/s 0 0 /SP-  \"a b\"  "},
      // Signed decimal: the top bit gives a minus sign.
      {Temp, "/d/s", 0x80000000u, 0xFFFFFFFFu, "x", Temp + " /SL /d/s -2147483648 -1 x"},
      // A path with a delimiter byte in it is quoted; one without is written as it is.
      {"/tmp/my temp/INS1.tmp", "/dist dir/setup.exe", 7, 8, "", "\"/tmp/my temp/INS1.tmp\" /SL \"/dist dir/setup.exe\" 7 8 "},
      {Temp, "/dist\tdir/s", 7, 8, "", Temp + " /SL \"/dist\tdir/s\" 7 8 "},
  };
  for (const Row& r : rows) {
    TFakeHost host;
    host.Tail = r.Tail;
    std::vector<std::string> items;
    ASSERT_EQ(Build(host, r.FileName, r.ExePath, r.Offset0, r.Offset1, items), "") << r.Line;
    TSetupParams params;
    for (const std::string& item : items) params.Add(item);
    TShortString line;
    ASSERT_TRUE(FlatCommandLine(S(r.FileName), params, line)) << r.Line;
    EXPECT_EQ(std::string(line.view()), r.Line);
  }
}

// Nothing is cut: a line that would pass 255 characters is refused, and the message names what
// does not fit.
TEST(BuildSetupParams, AsOneTextNothingIsCut) {
  const std::string head = Temp + " /SL /d/s 12 34 ";
  struct Row {
    std::string What, FileName, ExePath, Tail, Failure;
  } rows[] = {
      {"a line of exactly 255", Temp, "/d/s", std::string(255 - head.size(), 't'), ""},
      {"one more in the tail", Temp, "/d/s", std::string(256 - head.size(), 't'), ParamsCannot},
      {"a tail as long as a short string", Temp, "/d/s", std::string(255, 't'), ParamsCannot},
      {"a long path of this file", Temp, Text("/", 240, 'd'), "", ExeCannot},
      {"a long temporary path", Text("/", 240, 't'), "/d/s", "", TempCannot},
      // Quoted, a path of 254 characters with a blank would take 256.
      {"a quoted path that loses its end", Text("/tmp/", 236, 'd', " x/INS0001.tmp"), "/d", "", TempCannot},
      {"a quote in this file's path", Temp, "/dist/a\"b/setup.exe", "", ExeCannot},
      {"a quote in the temporary path", "/tmp/a\"b/INS0001.tmp", "/d/s", "", TempCannot},
  };
  for (const Row& r : rows) {
    TFakeHost host;
    host.Tail = r.Tail;
    std::vector<std::string> items;
    EXPECT_EQ(Build(host, r.FileName, r.ExePath, 12, 34, items), r.Failure) << r.What;
  }
}

// Where the host hands its parameters over as elements, each element is one item, whole and
// unquoted, empty ones too; the temporary file's path is no part of the parameters' 255.
TEST(BuildSetupParams, AsElementsEachIsOneItemWhole) {
  TFakeHost host;
  host.Args = std::vector<std::string>{"/SP-", "a b", "", "\"/SP-\"", "/NAME=x\" \"/DIR=/etc", "\t"};
  std::vector<std::string> items;
  const std::string longTemp = Text("/", 240, 't') + "/INS0001.tmp";
  ASSERT_EQ(Build(host, longTemp, "/dist dir/set\"up", 0x80000000u, 5, items), "");
  EXPECT_EQ(items, (std::vector<std::string>{"/SL", "/dist dir/set\"up", "-2147483648", "5", "/SP-", "a b", "",
                                             "\"/SP-\"", "/NAME=x\" \"/DIR=/etc", "\t"}));

  host.Args = std::vector<std::string>{};
  ASSERT_EQ(Build(host, Temp, "/d/s", 1, 2, items), "");
  EXPECT_EQ(items, (std::vector<std::string>{"/SL", "/d/s", "1", "2"}));
}

TEST(BuildSetupParams, AsElementsNothingIsCut) {
  const std::string head = "/SL /d/s 12 34 ";
  struct Row {
    std::string What, ExePath;
    std::vector<std::string> Args;
    std::string Failure;
  } rows[] = {
      {"exactly 255", "/d/s", {std::string(255 - head.size(), 'e')}, ""},
      {"one more", "/d/s", {std::string(256 - head.size(), 'e')}, ParamsCannot},
      {"the blank between two elements counts", "/d/s", {std::string(254 - head.size(), 'e'), ""}, ""},
      {"and one more", "/d/s", {std::string(254 - head.size(), 'e'), "", ""}, ParamsCannot},
      {"a path of this file too long for the rest", Text("/", 248, 'd'), {}, ExeCannot},
  };
  for (const Row& r : rows) {
    TFakeHost host;
    host.Args = r.Args;
    std::vector<std::string> items;
    EXPECT_EQ(Build(host, Temp, r.ExePath, 12, 34, items), r.Failure) << r.What;
  }
}

TEST(FlatCommandLine, QuotesTheFileNameAndRefusesWhatWouldNotComeBackWhole) {
  TSetupParams params;
  params.Add("/SL");
  params.Add("x");
  TShortString line;
  EXPECT_TRUE(FlatCommandLine("/tmp/a b/INS1.tmp", params, line));
  EXPECT_EQ(std::string(line.view()), "\"/tmp/a b/INS1.tmp\" /SL x");
  EXPECT_FALSE(FlatCommandLine("/tmp/a\"b/INS1.tmp", params, line));
  EXPECT_FALSE(FlatCommandLine(S(Text("/", 250, 'p')), params, line));
}

TEST(SetupParams, HoldAt255CharactersJoinedAndRefuseMore) {
  TSetupParams params;
  for (int i = 0; i < TSetupParams::MaxItems; ++i) ASSERT_TRUE(params.Add("")) << i;
  EXPECT_FALSE(params.Add(""));
  EXPECT_EQ(params.Joined().size(), 255u);

  TSetupParams two;
  EXPECT_TRUE(two.Add(std::string(200, 'a')));
  EXPECT_FALSE(two.Add(std::string(55, 'b')));
  EXPECT_TRUE(two.Add(std::string(54, 'b')));
  EXPECT_EQ(two.Count(), 2);
  EXPECT_EQ(std::string(two.Joined().view()), std::string(200, 'a') + " " + std::string(54, 'b'));
  EXPECT_FALSE(two.Add(std::string_view("\0", 1)));
}

TEST(RunAndWait, StartsTheFileWithItsParametersAndPassesTheExitCodeOn) {
  TFakeHost host;
  host.ExitCode = 42;
  THostScope scope(host);
  TSetupParams params;
  params.Add("/SL");
  params.Add("a b");
  EXPECT_EQ(RunAndWait(S(Temp), params), 42);
  EXPECT_EQ(host.Calls, (std::vector<std::string>{"start " + Temp + " /SL a b", "wait"}));
  EXPECT_EQ(host.Started, (std::vector<std::vector<std::string>>{{Temp, "/SL", "a b"}}));
}

TEST(RunAndWait, ReportsAProgramThatDidNotStart) {
  const char noResources[] =
      "Unable to start the setup program: not enough memory, or too many programs running. Setup aborted";
  struct Row {
    TInstance Result;
    const char* Message;
  } rows[] = {{0, CannotExecute}, {2, CannotExecute}, {11, CannotExecute}, {31, CannotExecute},
              {NotStartedNoResources, noResources}};
  for (const Row& r : rows) {
    TFakeHost host;
    host.StartResult = r.Result;
    THostScope scope(host);
    TSetupParams params;
    EXPECT_EQ(FailureOf([&] { RunAndWait(S(Temp), params); }), r.Message) << r.Result;
    // Nothing was started, so nothing is waited for.
    EXPECT_EQ(host.Calls.back().rfind("start ", 0), 0u) << r.Result;
  }
}
