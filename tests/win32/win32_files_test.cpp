// File channels on the Win32 host: the platform's error codes onto the texts of the error box.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>

#include "host/file_services.h"
#include "host/host.h"
#include "host/win32/win32_host.h"
#include "runtime/exceptions.h"
#include "tests/support/failure_of.h"
#include "tests/support/temp_dir.h"
#include "writer/dist_writer.h"

namespace {

TEST(Win32Files, PlatformCodesMapOntoTheFileAccessCodes) {
  struct Row {
    unsigned long err;
    int code;
  } rows[] = {{2, 2}, {3, 3}, {4, 4}, {5, 5}, {15, 15}, {39, 101}, {112, 101},
              {32, IoPlatformError(32)}, {123, IoPlatformError(123)}, {100, IoPlatformError(100)},
              {106, IoPlatformError(106)}, {0, IoPlatformError(0)}};
  for (const Row& r : rows) EXPECT_EQ(IoCodeFromWin32Error(r.err), r.code) << r.err;
}

TEST(Win32Files, FailuresCarryTheTextOfTheirCode) {
  TWin32Host host;
  THostScope scope(host);
  TTempDir dir;
  writer::WriteFileBytes(dir.File("a"), {1, 2, 3});
  ASSERT_TRUE(std::filesystem::create_directory(dir.File("folder")));
  TFileChannel writer;
  CreateForWrite(writer, dir.File("busy"));
  TChannelCloser closeWriter(writer);
  struct Row {
    const char* what;
    std::function<void()> run;
    std::string text;
  } rows[] = {
      {"missing file", [&] { TFileChannel f; OpenForRead(f, dir.File("missing")); }, "File not found"},
      {"missing folder", [&] { TFileChannel f; OpenForRead(f, dir.File("no\\such")); }, "Invalid filename"},
      {"a folder", [&] { TFileChannel f; OpenForRead(f, dir.File("folder")); }, "File access denied"},
      // The temporary file is written with no sharing: nothing else opens it meanwhile.
      {"a file being written", [&] { TFileChannel f; OpenForRead(f, dir.File("busy")); }, "I/O error 32"},
      {"a name the platform refuses", [&] { TFileChannel f; OpenForRead(f, dir.File("a<b")); }, "I/O error 123"},
  };
  for (const Row& r : rows) EXPECT_EQ(FailureOf(r.run), r.text) << r.what;
}

}  // namespace
