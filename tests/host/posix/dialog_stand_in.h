// A fixture for the tests of dialog programs on the real POSIX host: a test PATH that holds
// nothing but the stand-in (fake_dialog) under the names it is given, a display that is set,
// /dev/null to give as standard input, and what the stand-in recorded.
#pragma once

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <time.h>
#include <unistd.h>

#include <memory>
#include <string>
#include <vector>

#include "tests/support/posix/posix_test_support.h"
#include "tests/support/posix/run_program.h"
#include "tests/support/temp_dir.h"

class TDialogStandIn : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(::mkdir(Bin.c_str(), 0700), 0);
    // The stand-in alone: never a real dialog program of this machine.
    Path = std::make_unique<TEnvVar>("PATH", Bin.c_str());
    Null = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    ASSERT_GE(Null, 0);
  }
  void TearDown() override { ::close(Null); }

  // Puts the stand-in into the test PATH as name.
  void Provide(const char* name) { ProvideAt(Bin + "/" + name); }
  // Puts the stand-in at path: itself, or where the tests run under an emulator, a script that
  // runs it there.
  static void ProvideAt(const std::string& path) {
    const std::string script = EmulatedProgramScript(FAKE_DIALOG_PATH);
    if (script.empty()) {
      ASSERT_EQ(::symlink(FAKE_DIALOG_PATH, path.c_str()), 0);
    } else {
      WriteText(path, script);
      ASSERT_EQ(::chmod(path.c_str(), 0755), 0);
    }
  }

  // What the stand-in recorded, or nothing when no dialog ran.
  std::vector<std::string> Recorded() const {
    std::string text = ReadText(RecordFile);
    std::vector<std::string> items;
    for (size_t from = 0, nul; (nul = text.find('\0', from)) != std::string::npos; from = nul + 1)
      items.push_back(text.substr(from, nul - from));
    return items;
  }
  // Waits up to 10 seconds for the stand-in's record (written whole, then renamed into place);
  // its pid, or -1 when none came.
  pid_t DialogPid() const {
    WaitForFile(RecordFile);
    std::vector<std::string> rec = Recorded();
    return rec.empty() ? -1 : std::stoi(rec[0].substr(4));
  }
  // Whether path is there within 10 seconds.
  static bool WaitForFile(const std::string& path) {
    timespec step{0, 2000000};
    for (int i = 0; i < 5000; ++i) {
      if (::access(path.c_str(), F_OK) == 0) return true;
      ::nanosleep(&step, nullptr);
    }
    return false;
  }
  // Its argv alone.
  std::vector<std::string> RecordedArgv() const {
    std::vector<std::string> items = Recorded();
    return items.size() > 6 ? std::vector<std::string>(items.begin() + 6, items.end()) : items;
  }

  TTempDir Root;
  std::string Bin = Root.File("bin");
  std::string RecordFile = Root.File("record");
  std::unique_ptr<TEnvVar> Path;
  TEnvVar Display{"DISPLAY", ":fake"}, Wayland{"WAYLAND_DISPLAY", nullptr};
  TEnvVar Record{"FAKE_DIALOG_RECORD", RecordFile.c_str()}, Exit{"FAKE_DIALOG_EXIT", nullptr};
  TEnvVar Wait{"FAKE_DIALOG_WAIT", nullptr}, Feed{"FAKE_DIALOG_FEED", nullptr};
  TEnvVar Mark{"FAKE_DIALOG_MARK", "from the loader"};
  TEnvVar Unreached{"FAKE_DIALOG_UNREACHED", nullptr};
  int Null = -1;
};
