// What the setup program is given: its exact argument vector, whatever the paths and the
// arguments hold, or a refusal when they cannot reach it whole; and a #! script runs as well.
#include "tests/e2e/loader_run.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "loader/exit_code.h"

namespace e2e {

namespace {

const std::string ParamsCannotBox =
    "Error: The parameters given to this setup cannot be passed on to the setup program whole (255 characters at "
    "most, with the path of this setup file). Setup aborted.\n";

}  // namespace

TEST_F(LoaderRun, TheSetupProgramGetsItsExactArgvAndNothingIsLeftBehind) {
  struct Row {
    std::optional<uint32_t> Offset1;
    std::string Offset1Text;  // empty: the real position
  } rows[] = {{std::nullopt, ""}, {0xFFFFFFFFu, "-1"}, {0x80000000u, "-2147483648"}};
  for (const Row& r : rows) {
    writer::TDistPlan plan = Plan();
    plan.Offset1 = r.Offset1;
    TOffsetTable layout{};
    std::string dist = Make(plan, &layout);
    ::unlink(Root.File("record").c_str());

    TRunResult result = Run(dist, {"/SP-", "a b", "c\td", "last"});
    EXPECT_EQ(result.ExitCode, 0);
    EXPECT_EQ(result.Err, "");
    EXPECT_EQ(result.Out, "");
    std::vector<std::string> rec = Recorded();
    ASSERT_EQ(rec.size(), 10u) << r.Offset1Text;
    // The program ran from its own file, private to this user, inside $TMPDIR.
    EXPECT_EQ(rec[0], "mode=700");
    const std::string& self = rec[1];
    EXPECT_EQ(self.substr(0, TmpDir.size() + 4), TmpDir + "/INS");
    EXPECT_EQ(self.substr(self.rfind('/'), 4), "/INS");
    std::string offset1 = r.Offset1Text.empty() ? std::to_string(layout.Offset1) : r.Offset1Text;
    EXPECT_EQ(std::vector<std::string>(rec.begin() + 2, rec.end()),
              (std::vector<std::string>{"/SL", RealPath(dist), std::to_string(layout.Offset0), offset1, "/SP-",
                                        "a b", "c\td", "last"}));
    EXPECT_TRUE(Entries(TmpDir).empty());
  }
}

TEST_F(LoaderRun, PathsWithBlanks) {
  struct Row {
    std::string Dist, Tmp;
  } rows[] = {
      {"dir with blanks/my setup.exe", "tmp"},
      {"plain/setup.exe", "tmp with blanks"},
      {"a\tb/c d.exe", "t\tmp"},
  };
  for (const Row& r : rows) {
    if (r.Tmp != "tmp") UseTmpDir(Root.File(r.Tmp));
    std::string dist = Make(Plan(true), nullptr, r.Dist);
    ::unlink(Root.File("record").c_str());
    TRunResult result = Run(dist, {"tail"});
    EXPECT_EQ(result.ExitCode, 0) << r.Dist;
    EXPECT_EQ(result.Err, "") << r.Dist;
    std::vector<std::string> rec = Recorded();
    ASSERT_EQ(rec.size(), 7u) << r.Dist;
    EXPECT_EQ(rec[0], "mode=700");
    EXPECT_EQ(rec[1].substr(0, TmpDir.size() + 4), TmpDir + "/INS");
    EXPECT_EQ(rec[3], RealPath(dist));
    EXPECT_EQ(rec[6], "tail");
    EXPECT_TRUE(Entries(TmpDir).empty());
  }
}

// No argument is ever split, merged, lost or changed on its way to the setup program.
TEST_F(LoaderRun, EveryArgumentReachesTheSetupProgramWhole) {
  TOffsetTable layout{};
  std::string dist = Make(Plan(), &layout);
  const std::vector<std::string> args = {"/SP-", "/NAME=x\" \"/SP-", "/NAME=a\" \"/DIR=/etc", "", "a b", "\"q\"", ""};
  TRunResult result = Run(dist, args);
  EXPECT_EQ(result.ExitCode, 0);
  EXPECT_EQ(result.Err, "");
  std::vector<std::string> rec = Recorded();
  ASSERT_EQ(rec.size(), 6 + args.size());
  std::vector<std::string> expected = {"/SL", RealPath(dist), std::to_string(layout.Offset0),
                                       std::to_string(layout.Offset1)};
  expected.insert(expected.end(), args.begin(), args.end());
  EXPECT_EQ(std::vector<std::string>(rec.begin() + 2, rec.end()), expected);

  // One argument holding quotes and blanks is one parameter: it does not skip the prompt.
  ::unlink(Root.File("record").c_str());
  result = Run(dist, {"/NAME=x\" \"/SP-"});
  EXPECT_EQ(result.ExitCode, ExitNotAsked);
  EXPECT_EQ(result.Err, Prompt + NotAskedBox);
  EXPECT_TRUE(Recorded().empty());
}

// The parameters reach the setup program whole or the run is refused: never cut at 255.
TEST_F(LoaderRun, ParametersThatWouldNotFitWholeAreRefused) {
  TOffsetTable layout{};
  std::string dist = Make(Plan(), &layout);
  const std::string fixed =
      "/SL " + RealPath(dist) + " " + std::to_string(layout.Offset0) + " " + std::to_string(layout.Offset1);
  const size_t room = 255 - fixed.size() - std::string(" /SP- ").size();
  for (size_t length : {room, room + 1}) {
    ::unlink(Root.File("record").c_str());
    const std::string last = "/DIR=" + std::string(length - 5, 'd');
    TRunResult result = Run(dist, {"/SP-", last});
    if (length == room) {
      EXPECT_EQ(result.ExitCode, 0);
      EXPECT_EQ(result.Err, "");
      std::vector<std::string> rec = Recorded();
      ASSERT_EQ(rec.size(), 8u);
      EXPECT_EQ(rec[7], last);
    } else {
      EXPECT_EQ(result.ExitCode, 1);
      EXPECT_EQ(result.Err, ParamsCannotBox);
      EXPECT_TRUE(Recorded().empty());
    }
    EXPECT_TRUE(Entries(TmpDir).empty());
  }
}

// The temporary file's path is handed over as an element of its own: a $TMPDIR holding a quote,
// or long, is no obstacle, and is passed whole.
TEST_F(LoaderRun, ATmpdirWithAQuoteOrAtLengthIsPassedWhole) {
  std::string dist = Make(Plan(true));
  for (const std::string& name : {std::string("tmp\"quote"), std::string(200, 't')}) {
    UseTmpDir(Root.File(name));
    ::unlink(Root.File("record").c_str());
    TRunResult result = Run(dist, {"/x"});
    EXPECT_EQ(result.ExitCode, 0) << name;
    EXPECT_EQ(result.Err, "") << name;
    std::vector<std::string> rec = Recorded();
    ASSERT_EQ(rec.size(), 7u) << name;
    EXPECT_EQ(rec[0], "mode=700");
    EXPECT_EQ(rec[1].substr(0, TmpDir.size() + 4), TmpDir + "/INS");
    EXPECT_TRUE(Entries(TmpDir).empty());
  }
}

// A setup program may be a #! script: its interpreter opens it by name, and it runs.
TEST_F(LoaderRun, AScriptSetupProgramRuns) {
  writer::TDistPlan plan = Plan(true);
  const std::string script = "#!/bin/sh\nprintf '%s\\0' script \"$0\" \"$@\" > \"$RECORD_FILE\"\n";
  plan.SetupProgram = writer::TBytes(script.begin(), script.end());
  TOffsetTable layout{};
  std::string dist = Make(plan, &layout);
  TRunResult result = Run(dist, {"a b", ""});
  EXPECT_EQ(result.ExitCode, 0);
  EXPECT_EQ(result.Err, "");
  std::vector<std::string> rec = Recorded();
  ASSERT_EQ(rec.size(), 8u);
  EXPECT_EQ(rec[0], "script");
  EXPECT_EQ(rec[1].substr(0, TmpDir.size() + 4), TmpDir + "/INS");
  EXPECT_EQ(std::vector<std::string>(rec.begin() + 2, rec.end()),
            (std::vector<std::string>{"/SL", RealPath(dist), std::to_string(layout.Offset0),
                                      std::to_string(layout.Offset1), "a b", ""}));
  EXPECT_TRUE(Entries(TmpDir).empty());
}

}  // namespace e2e
