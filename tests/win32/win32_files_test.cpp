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
    TIoError error;
  } rows[] = {{2, IoFault(TIoCode::FileNotFound)},     {3, IoFault(TIoCode::InvalidFilename)},
              {4, IoFault(TIoCode::TooManyOpenFiles)}, {5, IoFault(TIoCode::AccessDenied)},
              {15, IoFault(TIoCode::InvalidDrive)},    {39, IoFault(TIoCode::DiskFull)},
              {112, IoFault(TIoCode::DiskFull)},       {32, IoSystemError(32)},
              {123, IoSystemError(123)},               {100, IoSystemError(100)},
              {106, IoSystemError(106)},               {0, IoSystemError(0)}};
  for (const Row& r : rows) EXPECT_EQ(IoErrorFromWin32Error(r.err), r.error) << r.err;
}

TEST(Win32Files, FailuresCarryTheTextOfTheirCode) {
  TWin32Host host;
  THostScope scope(host);
  TTempDir dir;
  writer::WriteFileBytes(dir.File("a"), {1, 2, 3});
  ASSERT_TRUE(std::filesystem::create_directory(dir.File("folder")));
  TTempProgram program;
  TTempFailure failure;
  ASSERT_TRUE(host.CreateTempProgram("INS", program, failure));
  TFileChannel writer;
  ASSERT_FALSE(host.OpenTempWriter(program, writer));
  EXPECT_EQ(writer.WriteUnit, HostWriteUnitBytes);
  const TShortString busy = program.Path;
  struct Row {
    const char* what;
    std::function<void()> run;
    std::string text;
  } rows[] = {
      {"missing file", [&] { TFileChannel f; OpenForRead(f, dir.File("missing")); }, "File not found"},
      {"missing folder", [&] { TFileChannel f; OpenForRead(f, dir.File("no\\such")); }, "Invalid filename"},
      {"a folder", [&] { TFileChannel f; OpenForRead(f, dir.File("folder")); }, "File access denied"},
      // The temporary file is written with no sharing: nothing else opens it meanwhile.
      {"a file being written", [&] { TFileChannel f; OpenForRead(f, busy); }, "I/O error 32"},
      {"a name the platform refuses", [&] { TFileChannel f; OpenForRead(f, dir.File("a<b")); }, "I/O error 123"},
  };
  for (const Row& r : rows) EXPECT_EQ(FailureOf(r.run), r.text) << r.what;
  CloseChannel(writer);
  EXPECT_TRUE(host.RemoveTempProgram(program));
}

}  // namespace
