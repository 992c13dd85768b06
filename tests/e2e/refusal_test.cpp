// Runs that end in an error box: a damaged setup program, one that cannot start, and what the
// user can mend, named.
#include "tests/e2e/loader_run.h"

#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <cstdio>
#include <string>

namespace e2e {

TEST_F(LoaderRun, ADamagedSetupProgramIsNeverRunAndLeavesNoFile) {
  writer::TBytes stream = writer::ZlibCompress(RecordSetupBytes());
  writer::TBytes flipped = stream;
  flipped[flipped.size() / 2] ^= 0xFF;
  writer::TDistPlan damagedStream = Plan(true);
  damagedStream.SetupStream = flipped;
  writer::TDistPlan wrongAdler = Plan(true);
  wrongAdler.AdlerEXE = writer::Adler32(RecordSetupBytes()) ^ 1;
  writer::TDistPlan tooLong = Plan(true);
  tooLong.UncompressedSizeEXE = static_cast<uint32_t>(RecordSetupBytes().size() - 1);

  for (const writer::TDistPlan* plan : {&damagedStream, &wrongAdler, &tooLong}) {
    TRunResult result = Run(Make(*plan), {});
    EXPECT_EQ(result.ExitCode, 1);
    EXPECT_EQ(result.Err, CorruptedBox);
    EXPECT_TRUE(Recorded().empty());
    EXPECT_TRUE(Entries(TmpDir).empty());
  }
}

// Damage met only after most of a large setup program has been inflated and written: the
// failure is raised from deep inside the extraction, with the temporary file open and full,
// and the run ends as every damaged one does.
TEST_F(LoaderRun, DamageDeepInALargeSetupProgramEndsInTheCorruptedBoxAndLeavesNoFile) {
  const writer::TBytes program = SetupProgramOfSize(8u << 20);
  const writer::TBytes stream = writer::ZlibCompress(program);
  struct Row {
    std::string What;
    size_t At;  // the byte of the stream that is flipped
  } rows[] = {
      {"a byte of the deflate data near its end", stream.size() - stream.size() / 20},
      {"the stream's own Adler-32, behind every byte of output", stream.size() - 1},
  };
  for (const Row& r : rows) {
    writer::TDistPlan plan = Plan(true);
    plan.SetupProgram = program;
    plan.SetupStream = stream;
    (*plan.SetupStream)[r.At] ^= 0x40;
    TRunResult result = Run(Make(plan), {});
    EXPECT_EQ(result.ExitCode, 1) << r.What;
    EXPECT_EQ(result.Err, CorruptedBox) << r.What;
    EXPECT_TRUE(Recorded().empty()) << r.What;
    EXPECT_TRUE(Entries(TmpDir).empty()) << r.What;
  }
}

// What is no program of this system says so: no advice about the folder, which cannot help.
TEST_F(LoaderRun, ASetupProgramThatCannotStart) {
  auto bytes = [](const std::string& text) { return writer::TBytes(text.begin(), text.end()); };
  writer::TBytes windows = bytes(std::string("MZ\x90\0\x03\0\0\0", 8));
  windows.resize(512, 0);
  writer::TBytes elf = {0x7f, 'E', 'L', 'F', 2, 1, 1, 0};
  elf.resize(64, 0);
  elf[16] = 2;   // ET_EXEC
  elf[18] = 22;  // e_machine: S/390, which no test machine runs
  struct Row {
    const char* What;
    writer::TBytes Program;
  } rows[] = {
      {"a data file", bytes(std::string("this is not a program\n\x01\x02\x03\xFE\xFF"))},
      {"a script without #!", bytes("echo installed > /dev/null\nexit 0\n")},
      {"a Windows program", windows},
      {"a program for another processor", elf},
  };
  for (const Row& r : rows) {
    writer::TDistPlan plan = Plan(true);
    plan.SetupProgram = r.Program;
    TRunResult result = Run(Make(plan), {});
    EXPECT_EQ(result.ExitCode, 1) << r.What;
    EXPECT_EQ(result.Err, NotAProgramBox) << r.What;
    EXPECT_EQ(result.Out, "") << r.What;
    EXPECT_TRUE(Entries(TmpDir).empty()) << r.What;
  }
}

// The loader names the real cause of what stops it: a distribution file it may run but not
// read, and the process limit.
TEST_F(LoaderRun, WhatTheUserCanMendIsNamed) {
  if (!OtherUser()) {
    std::printf("skipped (needs root, to run the loader as nobody under its limits)\n");
    return;
  }
  // nobody may pass through the test's folder and owns a $TMPDIR of its own.
  ASSERT_EQ(::chmod(Root.Path().c_str(), 0711), 0);
  std::string tmp = Root.File("nobody-tmp");
  ASSERT_EQ(::mkdir(tmp.c_str(), 0700), 0);
  ASSERT_EQ(::chown(tmp.c_str(), *OtherUser(), static_cast<gid_t>(-1)), 0);
  struct Row {
    std::string What;
    mode_t Mode;
    unsigned long long ProcessLimit;
    std::string Err;
  } rows[] = {
      {"executable only", 0111, 0,
       "Error: Unable to read this setup file: it must be readable, not only executable. Setup aborted.\n"},
      {"the process limit", 0755, 1,
       "Error: Unable to start the setup program: not enough memory, or too many programs running. Setup aborted.\n"},
  };
  for (const Row& r : rows) {
    std::string dist = Make(Plan(true), nullptr, "as-nobody.exe");
    ASSERT_EQ(::chmod(dist.c_str(), r.Mode), 0);
    TRunOptions o = Options("", {});
    o.Env["TMPDIR"] = tmp;
    o.User = *OtherUser();
    o.ProcessLimit = r.ProcessLimit;
    // The leak checker of a sanitizer build needs a thread of its own at the end, which the limit
    // denies it.
    if (r.ProcessLimit != 0) o.Env["ASAN_OPTIONS"] = "detect_leaks=0";
    TRunResult result = RunProgram(Argv(dist, {}), o);
    EXPECT_EQ(result.ExitCode, 1) << r.What;
    EXPECT_EQ(result.Err, r.Err) << r.What;
    EXPECT_TRUE(Entries(tmp).empty()) << r.What;
  }
}

}  // namespace e2e
