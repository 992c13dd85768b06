// Starting a program and waiting for it on Win32: the exact path is run, the exit code comes
// back, and the loader's queue is served by a wait that does not use the processor.
#define WIN32_LEAN_AND_MEAN
#define NOMINMAX
#include <windows.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "host/host.h"
#include "host/win32/win32_host.h"
#include "loader/setup_params.h"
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
};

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
  // No extension that the platform would run by: the path is used as it is.
  std::string program = folder + "\\INS1234.tmp";
  ASSERT_TRUE(std::filesystem::copy_file(kRecordSetup, program));
  TScopedEnv exitWith("LOADER_TEST_EXIT", "42");
  // The parameters, as the one text they make: the tail is one item, blanks and quotes and all.
  TSetupParams params;
  params.Add("/SL");
  params.Add("x");
  params.Add(" \"a b\" ");
  std::string line = "\"" + program + "\" /SL x  \"a b\" ";
  TInstance inst = host.StartProgram(program.c_str(), params, SW_SHOW);
  ASSERT_GE(inst, FirstValidInstance);
  EXPECT_EQ(host.WaitForProgram(inst), 42);
  std::vector<std::string> lines = FileLines(Record);
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(lines[1], line);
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
  for (const std::string& program : {folder + "\\INS1234.tmp", dir.File("INS5678.tmp")}) {
    SCOPED_TRACE(program);
    std::filesystem::remove(Record);
    ASSERT_TRUE(std::filesystem::copy_file(kRecordSetup, program));
    TScopedEnv exitWith("LOADER_TEST_EXIT", "42"), slow("LOADER_TEST_SLEEP", "300");
    TSetupParams items;
    items.Add("/SL");
    items.Add("x");
    items.Add(" \"a b\" ");
    std::string params = "/SL x  \"a b\" ";
    TInjection injection(ErrorElevationRequired, 0);
    TInstance inst = host.StartProgram(program.c_str(), items, SW_SHOW);
    ASSERT_GE(inst, FirstValidInstance);
    EXPECT_EQ(host.WaitForProgram(inst), 42);
    EXPECT_EQ(Injected.Asked, (std::vector<TStartCall>{TStartCall::ByCreateProcess, TStartCall::ByShellExecuteEx}));
    std::vector<std::string> lines = FileLines(Record);
    ASSERT_EQ(lines.size(), 4u) << "the program ran once, and the wait saw its end";
    // The shell always quotes the program's name; the parameter text is the loader's.
    EXPECT_EQ(lines[0], program);
    EXPECT_EQ(lines[1], "\"" + program + "\" " + params);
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
    TSetupParams params;
    params.Add("/SL");
    EXPECT_LT(host.StartProgram(kRecordSetup.c_str(), params, SW_SHOW), FirstValidInstance);
    EXPECT_EQ(Injected.Asked, r.asked);
  }
  ::Sleep(300);
  EXPECT_FALSE(PathExists(Record)) << "a program ran";
}

TEST_F(Win32Launch, WhatCannotBeStartedIsBelowTheFirstInstance) {
  std::string notAProgram = dir.File("INS0001.tmp");
  ASSERT_TRUE(::CloseHandle(::CreateFileA(notAProgram.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr)));
  TSetupParams params;
  params.Add("/SL");
  for (std::string program : {dir.File("missing.exe"), notAProgram, std::string()}) {
    EXPECT_LT(host.StartProgram(program.c_str(), params, SW_SHOW), FirstValidInstance) << program;
  }
  // A command line that cannot carry the parameters whole is not run.
  TSetupParams longParams;
  longParams.Add(std::string(250, 'p'));
  EXPECT_LT(host.StartProgram(kRecordSetup.c_str(), longParams, SW_SHOW), FirstValidInstance);
  EXPECT_FALSE(PathExists(Record));
}

TEST_F(Win32Launch, TheQueueIsServedWhileTheProgramRuns) {
  TScopedEnv slow("LOADER_TEST_SLEEP", "1000");
  Ticks = 0;
  UINT_PTR timer = ::SetTimer(nullptr, 0, 20, CountTick);
  ASSERT_NE(timer, 0u);
  uint64_t cpuBefore = CpuTime100ns();
  TInstance inst = host.StartProgram(kRecordSetup.c_str(), TSetupParams(), SW_SHOW);
  ASSERT_GE(inst, FirstValidInstance);
  EXPECT_EQ(host.WaitForProgram(inst), 0);
  uint64_t cpu = CpuTime100ns() - cpuBefore;
  ::KillTimer(nullptr, timer);
  EXPECT_TRUE(PathExists(Record)) << "returned before the program ended";
  EXPECT_GE(Ticks, 5) << "the timer's messages were dispatched while waiting";
  // A second of waiting that spun would use most of a second of processor time.
  EXPECT_LT(cpu, 3000000u) << "processor time while waiting, in 100 ns units";
}

TEST_F(Win32Launch, AProgramThatHasEndedAlreadyIsReturnedWithoutTakingAMessage) {
  TInstance inst = host.StartProgram(kRecordSetup.c_str(), TSetupParams(), SW_SHOW);
  ASSERT_GE(inst, FirstValidInstance);
  for (int i = 0; i < 100 && !PathExists(Record); ++i) ::Sleep(50);
  ::Sleep(200);
  ASSERT_TRUE(::PostThreadMessageA(::GetCurrentThreadId(), WM_APP, 1, 2));
  EXPECT_EQ(host.WaitForProgram(inst), 0);
  MSG msg;
  EXPECT_TRUE(::PeekMessageA(&msg, nullptr, WM_APP, WM_APP, PM_REMOVE));
}

}  // namespace
