// Starting a program and waiting for it on Win32: the exact path is run, the exit code comes
// back, and the loader's queue is served by a wait that does not use the processor.
#define WIN32_LEAN_AND_MEAN
#define NOMINMAX
#include <windows.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "host/arg_list.h"
#include "host/host.h"
#include "host/win32/win32_host.h"
#include "tests/support/temp_dir.h"
#include "tests/win32/win32_test_support.h"

namespace {

const std::string kRecordSetup = BuildPath(RECORD_SETUP_EXE);

class Win32Launch : public ::testing::Test {
 protected:
  TTempDir dir;
  std::string Record = dir.File("record.txt");
  TScopedEnv record{"LOADER_TEST_RECORD", Record};
  TScopedEnv exitCode{"LOADER_TEST_EXIT", std::nullopt}, sleep{"LOADER_TEST_SLEEP", std::nullopt};
  TWin32Host host;

  // A temporary program of the host, made in folder (the test's own when empty), that holds
  // the recording stand-in; or one of no bytes.
  TTempProgram Program(const std::string& folder = "", bool recordSetup = true) {
    const std::string in = folder.empty() ? dir.Path() : folder;
    TScopedEnv tmp("TMP", in), temp("TEMP", in);
    TTempProgram program;
    TTempFailure failure;
    EXPECT_TRUE(host.CreateTempProgram("INS", program, failure)) << in;
    if (recordSetup) {
      std::filesystem::copy_file(kRecordSetup, std::string(program.Path.view()),
                                 std::filesystem::copy_options::overwrite_existing);
    }
    return program;
  }

  // Starts the program with Args and waits: its exit code, or -1 when it did not start.
  int Run(TTempProgram& program, const TArgList& args) {
    TStartedProgram started;
    if (host.StartProgram(program, args, started) != TStartResult::Started) return -1;
    return host.WaitForProgram(started);
  }
};

// The items as the setup program's parameters are made: arguments, and the command tail last.
void Items(TArgList& args) {
  args.Add("/SL");
  args.Add("x");
  args.Add(" \"a b\" ", TArgForm::CommandText);
}

int Ticks = 0;
void CALLBACK CountTick(HWND, UINT, UINT_PTR, DWORD) { ++Ticks; }

uint64_t CpuTime100ns() {
  FILETIME created, ended, kernel, user;
  ::GetProcessTimes(::GetCurrentProcess(), &created, &ended, &kernel, &user);
  auto v = [](const FILETIME& t) { return (uint64_t(t.dwHighDateTime) << 32) | t.dwLowDateTime; };
  return v(kernel) + v(user);
}

TEST_F(Win32Launch, RunsTheExactPathWithItsCommandLineAndPassesTheExitCodeOn) {
  std::string folder = dir.File("a folder");
  ASSERT_TRUE(std::filesystem::create_directory(folder));
  // No extension that the platform would run by (.TMP): the path is used as it is.
  TTempProgram program = Program(folder);
  const std::string path(program.Path.view());
  TScopedEnv exitWith("LOADER_TEST_EXIT", "42");
  // The parameters, as the one text they make: the tail is one item, blanks and quotes and all.
  TArgList args;
  Items(args);
  std::string line = "\"" + path + "\" /SL x  \"a b\" ";
  EXPECT_EQ(Run(program, args), 42);
  std::vector<std::string> lines = FileLines(Record);
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(lines[1], line);
  EXPECT_TRUE(host.RemoveTempProgram(program));
}

// What the test hook answers for each start call, and what it was asked.
struct TInjected {
  unsigned long CreateProcess = 0, ShellExecuteEx = 0;
  std::vector<TStartCall> Asked;
} Injected;

unsigned long Inject(TStartCall call) {
  Injected.Asked.push_back(call);
  return call == TStartCall::ByCreateProcess ? Injected.CreateProcess : Injected.ShellExecuteEx;
}

class TInjection {
 public:
  TInjection(unsigned long createProcess, unsigned long shellExecuteEx) {
    Injected = {createProcess, shellExecuteEx, {}};
    SetStartFailureHookForTesting(Inject);
  }
  ~TInjection() { SetStartFailureHookForTesting(nullptr); }
  TInjection(const TInjection&) = delete;
  TInjection& operator=(const TInjection&) = delete;
};

// Wine starts every program with all rights: what Windows says of a program that asks for
// them is injected. The shell then really starts it.
TEST_F(Win32Launch, AProgramThatNeedsElevationIsStartedThroughTheShellAndAwaited) {
  std::string folder = dir.File("a folder");
  ASSERT_TRUE(std::filesystem::create_directory(folder));
  for (const std::string& in : {folder, dir.Path()}) {
    SCOPED_TRACE(in);
    std::filesystem::remove(Record);
    TTempProgram program = Program(in);
    const std::string path(program.Path.view());
    TScopedEnv exitWith("LOADER_TEST_EXIT", "42"), slow("LOADER_TEST_SLEEP", "300");
    TArgList items;
    Items(items);
    std::string params = "/SL x  \"a b\" ";
    TInjection injection(ErrorElevationRequired, 0);
    EXPECT_EQ(Run(program, items), 42);
    EXPECT_EQ(Injected.Asked, (std::vector<TStartCall>{TStartCall::ByCreateProcess, TStartCall::ByShellExecuteEx}));
    std::vector<std::string> lines = FileLines(Record);
    ASSERT_EQ(lines.size(), 4u) << "the program ran once, and the wait saw its end";
    // The shell always quotes the program's name; the parameter text is the loader's.
    EXPECT_EQ(lines[0], path);
    EXPECT_EQ(lines[1], "\"" + path + "\" " + params);
    EXPECT_TRUE(host.RemoveTempProgram(program));
  }
}

// A refused elevation (ERROR_CANCELLED) is a program that could not be started; any other
// failure of CreateProcess is one at once, without the shell.
TEST_F(Win32Launch, ARefusedElevationAndOtherFailuresStartNothing) {
  using enum TStartCall;
  struct Row {
    unsigned long createProcess, shellExecuteEx;
    std::vector<TStartCall> asked;
  } rows[] = {
      {ErrorElevationRequired, ERROR_CANCELLED, {ByCreateProcess, ByShellExecuteEx}},
      {ErrorElevationRequired, ERROR_ACCESS_DENIED, {ByCreateProcess, ByShellExecuteEx}},
      {ERROR_ACCESS_DENIED, 0, {ByCreateProcess}},
      {ERROR_BAD_EXE_FORMAT, 0, {ByCreateProcess}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(std::to_string(r.createProcess) + ", then " + std::to_string(r.shellExecuteEx));
    TInjection injection(r.createProcess, r.shellExecuteEx);
    TTempProgram program = Program();
    TArgList args;
    args.Add("/SL");
    EXPECT_EQ(Run(program, args), -1);
    EXPECT_EQ(Injected.Asked, r.asked);
    EXPECT_TRUE(host.RemoveTempProgram(program));
  }
  ::Sleep(300);
  EXPECT_FALSE(PathExists(Record)) << "a program ran";
}

TEST_F(Win32Launch, WhatCannotBeStartedIsNotStarted) {
  TArgList args;
  args.Add("/SL");
  // A file of no bytes is no program.
  TTempProgram empty = Program("", false);
  EXPECT_EQ(Run(empty, args), -1);
  EXPECT_TRUE(host.RemoveTempProgram(empty));
  // A program whose file is gone, and a handle that is none of the host's.
  TTempProgram gone = Program();
  ASSERT_TRUE(std::filesystem::remove(std::string(gone.Path.view())));
  EXPECT_EQ(Run(gone, args), -1);
  TTempProgram none;
  none.Path = gone.Path;
  EXPECT_EQ(Run(none, args), -1);
  host.RemoveTempProgram(gone);
  // A command line that cannot carry the parameters whole is not run.
  TTempProgram program = Program();
  TArgList longParams;
  longParams.Add(std::string(250, 'p'));
  EXPECT_EQ(Run(program, longParams), -1);
  EXPECT_TRUE(host.RemoveTempProgram(program));
  EXPECT_FALSE(PathExists(Record));
}

// The answers MessageBoxA gives a question: only IDYES is Yes; no box at all is no answer.
TEST(Win32MessageBoxAnswer, OnlyYesIsYes) {
  struct Row {
    int Result;
    TAnswer Answer;
  } rows[] = {{IDYES, TAnswer::Yes}, {IDNO, TAnswer::No}, {IDCANCEL, TAnswer::No},
              {0, TAnswer::NotAsked}, {-1, TAnswer::NotAsked}};
  for (const Row& r : rows) EXPECT_EQ(AnswerOfMessageBox(r.Result), r.Answer) << r.Result;
}

TEST_F(Win32Launch, TheQueueIsServedWhileTheProgramRuns) {
  TScopedEnv slow("LOADER_TEST_SLEEP", "1000");
  Ticks = 0;
  UINT_PTR timer = ::SetTimer(nullptr, 0, 20, CountTick);
  ASSERT_NE(timer, 0u);
  TTempProgram program = Program();
  uint64_t cpuBefore = CpuTime100ns();
  EXPECT_EQ(Run(program, TArgList()), 0);
  uint64_t cpu = CpuTime100ns() - cpuBefore;
  EXPECT_TRUE(host.RemoveTempProgram(program));
  ::KillTimer(nullptr, timer);
  EXPECT_TRUE(PathExists(Record)) << "returned before the program ended";
  EXPECT_GE(Ticks, 5) << "the timer's messages were dispatched while waiting";
  // A second of waiting that spun would use most of a second of processor time.
  EXPECT_LT(cpu, 3000000u) << "processor time while waiting, in 100 ns units";
}

TEST_F(Win32Launch, AProgramThatHasEndedAlreadyIsReturnedWithoutTakingAMessage) {
  TTempProgram program = Program();
  TStartedProgram started;
  ASSERT_EQ(host.StartProgram(program, TArgList(), started), TStartResult::Started);
  for (int i = 0; i < 100 && !PathExists(Record); ++i) ::Sleep(50);
  ::Sleep(200);
  ASSERT_TRUE(::PostThreadMessageA(::GetCurrentThreadId(), WM_APP, 1, 2));
  EXPECT_EQ(host.WaitForProgram(started), 0);
  EXPECT_TRUE(host.RemoveTempProgram(program));
  MSG msg;
  EXPECT_TRUE(::PeekMessageA(&msg, nullptr, WM_APP, WM_APP, PM_REMOVE));
}

}  // namespace
