// The hand-over to the setup program inside the whole run, on the scripted host.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/fake/fake_host.h"
#include "host/host.h"
#include "loader/main_sequence.h"
#include "payload/format.h"
#include "writer/dist_writer.h"

namespace {

const writer::TBytes SetupProgram = {'s', 'e', 't', 'u', 'p', 1, 2, 3};

struct TRun {
  TFakeHost Host;
  TOffsetTable Layout{};

  explicit TRun(const std::string& tail) {
    writer::TDistPlan plan = writer::SimpleDistribution({'M', 'Z'}, SetupProgram, "App", true);
    plan.Offset1 = 0xFFFFFFFEu;
    Host.Files[Host.OwnPath] = writer::BuildDistribution(plan, &Layout);
    Host.Tail = tail;
  }

  // The calls from the temporary file's creation on, without the file traffic before it.
  std::vector<std::string> FromTemp() const {
    std::vector<std::string> out;
    bool on = false;
    for (const std::string& c : Host.Calls) {
      on = on || c.rfind("temp ", 0) == 0;
      if (on && c.rfind("open", 0) != 0 && c.rfind("close", 0) != 0) out.push_back(c);
    }
    return out;
  }
};

}  // namespace

TEST(RunSequence, StartsTheExtractedProgramAndPassesItsExitCodeOn) {
  TRun run("  /x  \"a b\" ");
  run.Host.ExitCode = 42;
  bool extracted = false;
  run.Host.OnStart = [&](const std::string&) { extracted = run.Host.Files[run.Host.TempName] == SetupProgram; };
  THostScope scope(run.Host);

  EXPECT_EQ(RunMainSequence(), 42);
  EXPECT_TRUE(extracted);
  const std::string temp = run.Host.TempName;
  EXPECT_EQ(run.FromTemp(),
            (std::vector<std::string>{"temp " + temp, "hand-over /dist/setup.exe SETUP_LOADER_FILE_HANDLE",
                                      "start " + temp + " /SL /dist/setup.exe " + std::to_string(run.Layout.Offset0) +
                                          " -2 /x  \"a b\" ",
                                      "wait", "delete " + temp}));
  EXPECT_TRUE(run.Host.Boxes().empty());
  EXPECT_EQ(run.Host.OpenHandles(), 0);
}

TEST(RunSequence, AProgramThatCannotStartIsDeletedBeforeTheErrorBox) {
  TRun run("");
  run.Host.StartResult = TStartResult::CannotRun;
  THostScope scope(run.Host);

  EXPECT_EQ(RunMainSequence(), 1);
  const std::string temp = run.Host.TempName;
  std::vector<std::string> calls = run.FromTemp();
  ASSERT_EQ(calls.size(), 5u);
  EXPECT_EQ(calls[0], "temp " + temp);
  EXPECT_EQ(calls[1], "hand-over /dist/setup.exe SETUP_LOADER_FILE_HANDLE");
  EXPECT_EQ(calls[2].rfind("start " + temp + " /SL ", 0), 0u);
  EXPECT_EQ(calls[3], "delete " + temp);
  EXPECT_EQ(calls[4], "box Error|Unable to execute file in the temporary directory " + temp.substr(0, temp.rfind('/')) +
                         ". Setup aborted.");
  EXPECT_EQ(run.Host.Files.count(temp), 0u);
}

// Where the host hands its parameters over as elements, the setup program gets each of them as
// one item of its own, whole.
TEST(RunSequence, AsElementsEachParameterIsPassedOnWhole) {
  TRun run("");
  run.Host.Args = std::vector<std::string>{"/x", "a b", "", "\"q\""};
  THostScope scope(run.Host);

  EXPECT_EQ(RunMainSequence(), 0);
  const std::string temp = run.Host.TempName;
  EXPECT_EQ(run.Host.Started, (std::vector<std::vector<std::string>>{
                                  {temp, "/SL", "/dist/setup.exe", std::to_string(run.Layout.Offset0), "-2", "/x",
                                   "a b", "", "\"q\""}}));
  EXPECT_EQ(run.Host.Files.count(temp), 0u);
}
