// The prompt: the answers, the switch that skips it and the header bit that does, and the file
// it asked about is the file that runs.
#include "tests/e2e/loader_run.h"

#include <time.h>

#include <string>
#include <vector>

#include "loader/exit_code.h"

namespace e2e {

TEST_F(LoaderRun, PromptAnswers) {
  std::string dist = Make(Plan());
  struct Row {
    std::string Input;
    bool Runs;
  } rows[] = {{"y\n", true},  {"Y\n", true},  {"yes please\n", true}, {"y", true},
              {"n\n", false}, {"\n", false}, {"x\ny\n", false}};
  for (const Row& r : rows) {
    ::unlink(Root.File("record").c_str());
    TRunResult result = Run(dist, {}, r.Input);
    EXPECT_EQ(result.ExitCode, 0) << r.Input;
    EXPECT_EQ(result.Err, Prompt) << r.Input;
    EXPECT_EQ(result.Out, "");
    EXPECT_EQ(!Recorded().empty(), r.Runs) << r.Input;
    EXPECT_TRUE(Entries(TmpDir).empty()) << r.Input;
  }
}

TEST_F(LoaderRun, SwitchSpellings) {
  std::string dist = Make(Plan());
  struct Row {
    std::vector<std::string> Args;
    bool Prompted;
  } rows[] = {
      {{"/SP-"}, false},   {{"/sp-"}, false}, {{"/sP-"}, false},  {{"x", "/SP-"}, false}, {{"", "/SP-"}, false},
      // Each argument is one parameter as it stands: its quotes are characters of it.
      {{"/S\"P\"-"}, true}, {{"\"/SP-\""}, true}, {{"/NAME=x\" \"/SP-"}, true}, {{"x /SP-"}, true},
      {{"-SP-"}, true},    {{"/SP"}, true},   {{"/SP-x"}, true},  {{"//SP-"}, true},     {{"/SP -"}, true},
  };
  for (const Row& r : rows) {
    ::unlink(Root.File("record").c_str());
    // End of input asks nothing when a prompt is shown.
    TRunResult result = Run(dist, r.Args, "");
    EXPECT_EQ(result.ExitCode, r.Prompted ? ExitNotAsked : 0) << r.Args.back();
    EXPECT_EQ(result.Err, r.Prompted ? Prompt + NotAskedBox : "") << r.Args.back();
    EXPECT_EQ(Recorded().empty(), r.Prompted) << r.Args.back();
    EXPECT_TRUE(Entries(TmpDir).empty());
  }
}

TEST_F(LoaderRun, DisableStartupPromptWinsOverTheCommandLine) {
  std::string dist = Make(Plan(true));
  for (const std::vector<std::string>& args : {std::vector<std::string>{}, std::vector<std::string>{"-SP-"}}) {
    ::unlink(Root.File("record").c_str());
    // A No is waiting, should the prompt be asked after all.
    TRunResult result = Run(dist, args, "n\n");
    EXPECT_EQ(result.ExitCode, 0);
    EXPECT_EQ(result.Err, "");
    EXPECT_FALSE(Recorded().empty());
  }
}

// The distribution file is opened once: one put in its place while the prompt waits is never
// read, and the program that runs is the one the prompt named.
TEST_F(LoaderRun, TheFileAskedAboutIsTheFileThatRuns) {
  std::string dist = Make(Plan());
  writer::TDistPlan other = Plan(true);
  const std::string script = "#!/bin/sh\nprintf 'swapped\\0' > \"$RECORD_FILE\"\n";
  other.SetupProgram = writer::TBytes(script.begin(), script.end());
  std::string swapped = Make(other, nullptr, "other.exe");

  TRunOptions o = Options("", {});
  o.StdinOpen = true;
  TRunningProgram loader(Argv(dist, {}), o);
  timespec step{0, 2000000};
  for (int i = 0; i < 5000 && loader.ErrSoFar().find("[y/N] ") == std::string::npos; ++i) ::nanosleep(&step, nullptr);
  ASSERT_EQ(loader.ErrSoFar(), "Setup: This will install My App. Do you wish to continue? [y/N] ");
  ASSERT_EQ(::rename(swapped.c_str(), dist.c_str()), 0);
  loader.Answer("y\n");
  TRunResult result = loader.Finish();
  EXPECT_EQ(result.ExitCode, 0);
  std::vector<std::string> rec = Recorded();
  ASSERT_FALSE(rec.empty());
  EXPECT_EQ(rec[0], "mode=700");
  EXPECT_TRUE(Entries(TmpDir).empty());
}

}  // namespace e2e
