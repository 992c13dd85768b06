#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/arg_list.h"
#include "host/fake/fake_host.h"
#include "host/host.h"
#include "host/win32/win32_command_line.h"
#include "loader/launch.h"
#include "runtime/short_string.h"
#include "tests/support/failure_of.h"

namespace {

TShortString S(const std::string& s) { return TShortString(std::string_view(s)); }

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

std::vector<std::string> ItemsOf(const TArgList& args) {
  std::vector<std::string> items;
  for (int i = 0; i < args.Count(); ++i) items.emplace_back(args.Item(i));
  return items;
}

// The temporary program of the host installed, at fileName.
TTempProgram Program(TFakeHost& host, const std::string& fileName) {
  host.TempName = fileName;
  TTempProgram program;
  TTempFailure failure;
  EXPECT_TRUE(host.CreateTempProgram("INS", program, failure));
  return program;
}

// BuildSetupParams on a host whose parameters are one text (tail) or elements (args); the
// failure's text, or "" with the items in items (and args).
std::string Build(TFakeHost& host, const std::string& fileName, const std::string& exePath, uint32_t offset0,
                  uint32_t offset1, std::vector<std::string>& items, TArgList* args = nullptr) {
  THostScope scope(host);
  const TTempProgram program = Program(host, fileName);
  TArgList own;
  TArgList& built = args != nullptr ? *args : own;
  std::string failure = FailureOf([&] { BuildSetupParams(program, S(exePath), offset0, offset1, built); });
  items = ItemsOf(built);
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
    TArgList args;
    ASSERT_EQ(Build(host, r.FileName, r.ExePath, r.Offset0, r.Offset1, items, &args), "") << r.Line;
    // The paths are items whole; the tail is the last, as it stands.
    EXPECT_EQ(items[1], r.ExePath);
    EXPECT_EQ(args.Form(args.Count() - 1), TArgForm::CommandText);
    // The Win32 host's command line of them, byte for byte.
    TShortString line;
    ASSERT_TRUE(FlatCommandLine(r.FileName, args, line)) << r.Line;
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
  TArgList args;
  args.Add("/SL");
  args.Add("x");
  TShortString line;
  EXPECT_TRUE(FlatCommandLine("/tmp/a b/INS1.tmp", args, line));
  EXPECT_EQ(std::string(line.view()), "\"/tmp/a b/INS1.tmp\" /SL x");
  EXPECT_FALSE(FlatCommandLine("/tmp/a\"b/INS1.tmp", args, line));
  EXPECT_FALSE(FlatCommandLine(Text("/", 250, 'p'), args, line));
}

// What of a start the one-text command line cannot carry: the path, then each argument in
// order, then the length; a command text is carried as it stands, quotes and all.
TEST(FlatCommandLine, SaysWhatItCannotCarry) {
  using TPart = TArgsFit::TPart;
  struct Row {
    std::string What, Path;
    std::vector<std::pair<std::string, TArgForm>> Items;
    TPart Part;
    int Item;
  } rows[] = {
      {"all of it", "/t/INS1.tmp", {{"/SL", TArgForm::Argument}, {"a \"b\" c", TArgForm::CommandText}}, TPart::None, -1},
      {"a quote in the path", "/t/a\"b", {{"/SL", TArgForm::Argument}}, TPart::ProgramPath, -1},
      {"no path", "", {}, TPart::ProgramPath, -1},
      {"a quote in an argument", "/t/x", {{"/SL", TArgForm::Argument}, {"a\"b", TArgForm::Argument}}, TPart::Item, 1},
      {"an empty argument", "/t/x", {{"", TArgForm::Argument}}, TPart::Item, 0},
      {"an empty command text", "/t/x", {{"", TArgForm::CommandText}}, TPart::None, -1},
      // 4 + 1 + 250 = 255; quoted, an argument with a blank takes two more.
      {"255 characters", "/t/x", {{Text("", 250, 'a'), TArgForm::Argument}}, TPart::None, -1},
      {"256 characters", "/t/x", {{Text("", 251, 'a'), TArgForm::Argument}}, TPart::Length, -1},
      {"quoted past 255", "/t/x", {{Text("a b", 246, 'a'), TArgForm::Argument}}, TPart::Length, -1},
      {"a command text is not quoted", "/t/x", {{Text("a b", 247, 'a'), TArgForm::CommandText}}, TPart::None, -1},
  };
  for (const Row& r : rows) {
    TArgList args;
    for (const auto& [item, form] : r.Items) ASSERT_TRUE(args.Add(item, form)) << r.What;
    const TArgsFit fit = FitFlatCommandLine(r.Path, args);
    EXPECT_EQ(fit.Part, r.Part) << r.What;
    EXPECT_EQ(fit.Item, r.Item) << r.What;
    EXPECT_TRUE(fit.PathInLine);
    TShortString line;
    EXPECT_EQ(FlatCommandLine(r.Path, args, line), r.Part == TPart::None) << r.What;
  }
}

TEST(ArgList, HoldsAt255CharactersJoinedAndRefusesMore) {
  TArgList params;
  for (int i = 0; i < TArgList::MaxItems; ++i) ASSERT_TRUE(params.Add("")) << i;
  EXPECT_FALSE(params.Add(""));
  EXPECT_EQ(params.Joined().size(), 255u);

  TArgList two;
  EXPECT_TRUE(two.Add(std::string(200, 'a')));
  EXPECT_FALSE(two.Add(std::string(55, 'b')));
  EXPECT_TRUE(two.Add(std::string(54, 'b'), TArgForm::CommandText));
  EXPECT_EQ(two.Count(), 2);
  EXPECT_EQ(two.Form(0), TArgForm::Argument);
  EXPECT_EQ(two.Form(1), TArgForm::CommandText);
  EXPECT_EQ(std::string(two.Joined().view()), std::string(200, 'a') + " " + std::string(54, 'b'));
  EXPECT_FALSE(two.Add(std::string_view("\0", 1)));
}

TEST(RunAndWait, StartsTheFileWithItsParametersAndPassesTheExitCodeOn) {
  TFakeHost host;
  host.ExitCode = 42;
  THostScope scope(host);
  TTempProgram program = Program(host, Temp);
  TArgList args;
  args.Add("/SL");
  args.Add("a b");
  EXPECT_EQ(RunAndWait(program, args), 42);
  EXPECT_EQ(host.Calls, (std::vector<std::string>{"temp " + Temp, "start " + Temp + " /SL \"a b\"", "wait"}));
  EXPECT_EQ(host.Started, (std::vector<std::vector<std::string>>{{Temp, "/SL", "\"a b\""}}));

  // Where the host has an argument vector, each item is one element as it stands.
  TFakeHost elements;
  elements.Args = std::vector<std::string>{};
  THostScope inner(elements);
  program = Program(elements, Temp);
  EXPECT_EQ(RunAndWait(program, args), 0);
  EXPECT_EQ(elements.Started, (std::vector<std::vector<std::string>>{{Temp, "/SL", "a b"}}));
}

TEST(RunAndWait, ReportsAProgramThatDidNotStart) {
  const char noResources[] =
      "Unable to start the setup program: not enough memory, or too many programs running. Setup aborted";
  const std::string cannotExecute = "Unable to execute file in the temporary directory /tmp/INSa. Setup aborted";
  const std::string notAProgram =
      "The setup program is not a program that this system can run (damaged, or made for another system or "
      "processor). Setup aborted";
  struct Row {
    TStartResult Result;
    std::string Message;
  } rows[] = {{TStartResult::CannotRun, cannotExecute},
              {TStartResult::NoResources, noResources},
              {TStartResult::NotAProgram, notAProgram}};
  for (const Row& r : rows) {
    TFakeHost host;
    host.StartResult = r.Result;
    THostScope scope(host);
    TTempProgram program = Program(host, Temp);
    TArgList args;
    EXPECT_EQ(FailureOf([&] { RunAndWait(program, args); }), r.Message) << static_cast<int>(r.Result);
    // Nothing was started, so nothing is waited for.
    EXPECT_EQ(host.Calls.back().rfind("start ", 0), 0u) << static_cast<int>(r.Result);
  }
}
