// File channels on the real POSIX host, in a private folder: errno onto the codes and texts the
// error box shows, and what only POSIX does. The cases every host passes alike are in
// platform_files_test.cpp.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "host/file_services.h"
#include "host/posix/posix_host.h"
#include "loader/fault_text.h"
#include "runtime/exceptions.h"
#include "tests/support/failure_of.h"
#include "tests/support/posix/posix_test_support.h"
#include "tests/support/temp_dir.h"
#include "writer/dist_writer.h"

namespace {

class PosixFiles : public ::testing::Test {
 protected:
  TPosixHost host{0, nullptr};
  THostScope scope{host};
  TTempDir dir;

  // A channel of the host that writes to /dev/full.
  TFileChannel Full() {
    TFileChannel f;
    f.Device = &host.Files();
    f.Handle = ::open("/dev/full", O_WRONLY | O_CLOEXEC);
    EXPECT_GE(f.Handle, 0);
    return f;
  }
};

TEST_F(PosixFiles, FailuresCarryTheTextOfTheirCode) {
  writer::WriteFileBytes(dir.File("locked"), {1});
  ::chmod(dir.File("locked").c_str(), 0);
  struct Row {
    const char* what;
    std::function<void()> run;
    std::string text;
  } rows[] = {
      {"missing folder", [&] { TFileChannel f; OpenForRead(f, dir.File("no/such")); }, "File not found"},
      {"not a folder", [&] { TFileChannel f; OpenForRead(f, dir.File("locked/x")); }, "I/O error 20"},
      {"closed channel close", [&] { TFileChannel f; CloseChannel(f); }, "I/O error 103"},
      {"short write", [&] { TFileChannel f = Full(); uint8_t b = 0; TChannelCloser c(f); WriteExact(f, &b, 1); }, "Disk full"},
  };
  if (::geteuid() != 0) {
    // root reads anything: the access test only means something for an ordinary user
    EXPECT_EQ(FailureOf([&] { TFileChannel f; OpenForRead(f, dir.File("locked")); }), "File access denied");
  }
  for (const Row& r : rows) EXPECT_EQ(FailureOf(r.run), r.text) << r.what;
  EXPECT_EQ(IoErrorFromErrno(ENAMETOOLONG).Number(), 3);
  EXPECT_EQ(IoErrorFromErrno(EMFILE).Number(), 4);
  EXPECT_EQ(IoErrorFromErrno(ENFILE).Number(), 4);
  EXPECT_EQ(IoErrorFromErrno(EROFS).Number(), 5);
  EXPECT_EQ(IoErrorFromErrno(EPERM).Number(), 5);
  EXPECT_EQ(IoErrorFromErrno(EDQUOT).Number(), 101);
  EXPECT_EQ(IoErrorFromErrno(EFBIG).Number(), 101);
  // Numbers without a code of their own never pass for one of the table.
  for (int err : {EIO, ESRCH, EINTR, ENETDOWN, ENETUNREACH, EISCONN, ELOOP}) {
    EXPECT_EQ(IoErrorFromErrno(err).Code, TIoCode::System) << err;
    EXPECT_EQ(InOutErrorText(IoErrorFromErrno(err)).view(), "I/O error " + std::to_string(err)) << err;
  }
}

// The fresh temporary file is opened without truncating it: an empty file stays as it is, made
// or opened again.
TEST_F(PosixFiles, TheWriterOfAnEmptyFile) {
  TEnvVar tmpdir("TMPDIR", dir.Path().c_str());
  TTempProgram program;
  TTempFailure failure;
  ASSERT_TRUE(host.CreateTempProgram("INS", program, failure));
  for (int round = 0; round < 2; ++round) {
    TFileChannel g;
    ASSERT_FALSE(host.OpenTempWriter(program, g));
    EXPECT_EQ(FileSizeOf(g), 0u);
    EXPECT_EQ(g.WriteUnit, HostWriteUnit());
    CloseChannel(g);
    EXPECT_TRUE(writer::ReadFileBytes(std::string(program.Path.view())).empty());
  }
  EXPECT_TRUE(host.RemoveTempProgram(program));
}

}  // namespace
