// The progress display of the extraction: when it is shown and redrawn over a scripted clock,
// what percentage it shows, and that it never changes a run: the same calls, bytes, boxes and
// exit code as with the clock standing still, with the display closed before the setup program
// starts and before an error box.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "host/fake/fake_host.h"
#include "host/host.h"
#include "loader/main_sequence.h"
#include "loader/progress.h"
#include "payload/format.h"
#include "writer/dist_writer.h"

namespace {

using writer::TBytes;
using TAction = TProgressPacer::TAction;

TEST(ProgressPercent, IsTheShareDoneRoundedDownAndFullOnlyWhenAllIsDone) {
  struct Row {
    uint32_t Done, Total;
    unsigned Percent;
  } rows[] = {
      {0, 1000, 0},          {9, 1000, 0},           {10, 1000, 1},     {999, 1000, 99},
      {1000, 1000, 100},     {1, 3, 33},             {2, 3, 66},        {0, 0, 100},
      {0xFFFFFFFE, 0xFFFFFFFF, 99},  // no overflow in between
      {0xFFFFFFFF, 0xFFFFFFFF, 100}, {0x80000000, 0xFFFFFFFF, 50},
  };
  for (const Row& r : rows) EXPECT_EQ(ProgressPercent(r.Done, r.Total), r.Percent) << r.Done << " of " << r.Total;
}

TEST(ProgressPacer, ShowsAfterASecondThenRedrawsAtMostTenTimesASecond) {
  struct Step {
    uint64_t Now;
    TAction Action;
  };
  struct Row {
    const char* What;
    uint64_t Start;
    std::vector<Step> Steps;
  } rows[] = {
      {"a short extraction shows nothing", 5000, {{5000, TAction::None}, {5500, TAction::None}, {5999, TAction::None}}},
      {"shown at one second, then every 100 ms",
       0,
       {{999, TAction::None},
        {1000, TAction::Show},
        {1001, TAction::None},
        {1099, TAction::None},
        {1100, TAction::Update},
        {1150, TAction::None},
        {1250, TAction::Update},
        {1349, TAction::None},
        {5000, TAction::Update}}},
      {"a long silence shows at once", 100, {{4100, TAction::Show}, {4200, TAction::Update}}},
      {"a clock that moves back is time standing still",
       2000,
       {{1000, TAction::None}, {2999, TAction::None}, {3000, TAction::Show}, {2000, TAction::None},
        {3099, TAction::None}, {3100, TAction::Update}}},
  };
  for (const Row& r : rows) {
    TProgressPacer pacer(r.Start);
    for (const Step& s : r.Steps) EXPECT_EQ(pacer.At(s.Now), s.Action) << r.What << ", at " << s.Now;
  }
}

TEST(ProgressPacer, AfterADisplayThatShowedNothingNothingMoreIsAsked) {
  TProgressPacer pacer(0);
  EXPECT_TRUE(pacer.Pending());
  ASSERT_EQ(pacer.At(1000), TAction::Show);
  EXPECT_TRUE(pacer.Showing());
  pacer.NothingShown();
  EXPECT_FALSE(pacer.Pending());
  EXPECT_FALSE(pacer.Showing());
  EXPECT_EQ(pacer.At(2000), TAction::None);
}

const std::string kExe = "/dist/setup.exe";
const std::string kTemp = "/tmp/run/INS0001.tmp";

// Stored, so that the stream's size, and with it the number of 32,000-byte reads, is known.
TBytes Program() {
  TBytes p(1600000);
  uint32_t x = 12345;
  for (uint8_t& b : p) b = static_cast<uint8_t>((x = x * 1103515245 + 12345) >> 24);
  return p;
}

struct TOutcome {
  int Exit = -1;
  std::vector<std::string> Calls;
  TBytes Extracted;
};

TOutcome RunWith(const TBytes& file, const std::function<void(TFakeHost&)>& setup, uint64_t clockStep) {
  TFakeHost host;
  THostScope scope(host);
  host.Files[kExe] = file;
  host.Tail = "/SP-";
  host.ClockMs = 7000;
  host.ClockStepMs = clockStep;
  setup(host);
  TOutcome out;
  host.OnStart = [&](const std::string&) { out.Extracted = host.Files.at(kTemp); };
  out.Exit = RunMainSequence();
  out.Calls = host.Calls;
  EXPECT_EQ(host.Files.count(kTemp), 0u);
  EXPECT_EQ(host.OpenHandles(), 0);
  return out;
}

bool IsProgress(const std::string& call) { return call.rfind("progress", 0) == 0; }

std::vector<std::string> Without(std::vector<std::string> calls, bool (*drop)(const std::string&)) {
  calls.erase(std::remove_if(calls.begin(), calls.end(), drop), calls.end());
  return calls;
}

// Each read of the extraction takes 32,000 bytes and one clock reading; the run's clock moves
// on by the row's step at every reading (the first one starts the extraction).
TEST(ExtractionProgress, IsShownForALongExtractionAloneAndNeverChangesTheRun) {
  writer::TDistPlan plan = writer::SimpleDistribution(TBytes(1000, 0xCC), Program(), "Demo App");
  plan.SetupLevel = 0;
  TOffsetTable layout{};
  const TBytes file = writer::BuildDistribution(plan, &layout);
  const uint64_t total = layout.CompressedSizeEXE;
  const uint64_t reads = (total + 31999) / 32000;
  auto percentAfter = [&](uint64_t read) { return std::to_string(std::min(read * 32000, total) * 100 / total); };

  // 300 ms a read: the fourth is past the second, and each later one past 100 ms.
  std::vector<std::string> shownAll = {"progress-show Demo App " + percentAfter(4)};
  for (uint64_t k = 5; k <= reads; ++k) shownAll.push_back("progress " + percentAfter(k));
  shownAll.push_back("progress-close");
  // 60 ms a read: after the show, every second read is 100 ms on.
  std::vector<std::string> shownHalf;
  for (uint64_t k = 17; k <= reads; k += 2)
    shownHalf.push_back(k == 17 ? "progress-show Demo App " + percentAfter(k) : "progress " + percentAfter(k));
  shownHalf.push_back("progress-close");

  auto nothing = [](TFakeHost&) {};
  writer::TDistPlan empty = plan;
  empty.CompressedSizeEXE = 0;
  const TBytes emptyFile = writer::BuildDistribution(empty);
  struct Row {
    const char* What;
    const TBytes* File;
    std::function<void(TFakeHost&)> Setup;
    uint64_t Step;
    std::vector<std::string> Progress;
    // What the display's close must come before.
    std::string ClosedBefore;
  } rows[] = {
      {"short: done within a second", &file, nothing, 1000 / (reads + 1), {}, ""},
      {"long", &file, nothing, 300, shownAll, "close " + kTemp},
      {"long, redrawn at most every 100 ms", &file, nothing, 60, shownHalf, "close " + kTemp},
      {"nothing can be shown", &file, [](TFakeHost& h) { h.ProgressShows = false; }, 300,
       {"progress-show Demo App " + percentAfter(4)}, ""},
      {"a write fails while it is shown", &file, [](TFakeHost& h) { h.FailOn("write", 8, IoFault(TIoCode::AccessDenied)); }, 300,
       {"progress-show Demo App " + percentAfter(4), "progress " + percentAfter(5), "progress " + percentAfter(6),
        "progress " + percentAfter(7), "progress " + percentAfter(8), "progress-close"},
       "box Error|Unable to write the temporary file in /tmp/run: File access denied. Setup aborted."},
      {"a stream of nothing, and a clock past the second at its only read", &emptyFile, nothing, 2000,
       {"progress-show Demo App 100", "progress-close"}, "box Error|The setup files are corrupted. Please obtain a new copy of the program."},
  };
  for (const Row& r : rows) {
    TOutcome still = RunWith(*r.File, r.Setup, 0);
    TOutcome moving = RunWith(*r.File, r.Setup, r.Step);
    EXPECT_EQ(std::count_if(still.Calls.begin(), still.Calls.end(), IsProgress), 0) << r.What;
    std::vector<std::string> progress;
    std::copy_if(moving.Calls.begin(), moving.Calls.end(), std::back_inserter(progress), IsProgress);
    EXPECT_EQ(progress, r.Progress) << r.What;
    EXPECT_EQ(Without(moving.Calls, IsProgress), still.Calls) << r.What;
    EXPECT_EQ(moving.Exit, still.Exit) << r.What;
    EXPECT_EQ(moving.Extracted, still.Extracted) << r.What;
    if (!r.ClosedBefore.empty()) {
      auto close = std::find(moving.Calls.begin(), moving.Calls.end(), "progress-close");
      auto next = std::find(moving.Calls.begin(), moving.Calls.end(), r.ClosedBefore);
      ASSERT_NE(next, moving.Calls.end()) << r.What;
      EXPECT_LT(close, next) << r.What;
    }
  }
  TOutcome run = RunWith(file, nothing, 300);
  EXPECT_EQ(run.Exit, 0);
  EXPECT_EQ(run.Extracted, Program());
  auto close = std::find(run.Calls.begin(), run.Calls.end(), "progress-close");
  ASSERT_NE(close, run.Calls.end());
  EXPECT_EQ(*(close + 1), "close " + kTemp) << "closed before the files are, and before the setup program starts";
}

}  // namespace
