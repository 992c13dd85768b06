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
#include "runtime/exceptions.h"
#include "tests/support/failure_of.h"
#include "tests/support/temp_dir.h"
#include "writer/dist_writer.h"

namespace {

class PosixFiles : public ::testing::Test {
 protected:
  TPosixHost host{0, nullptr};
  THostScope scope{host};
  TTempDir dir;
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
      {"short write", [&] { TFileChannel f; CreateForWrite(f, "/dev/full"); uint8_t b = 0; TChannelCloser c(f); WriteExact(f, &b, 1); }, "Disk full"},
  };
  if (::geteuid() != 0) {
    // root reads anything: the access test only means something for an ordinary user
    EXPECT_EQ(FailureOf([&] { TFileChannel f; OpenForRead(f, dir.File("locked")); }), "File access denied");
  }
  for (const Row& r : rows) EXPECT_EQ(FailureOf(r.run), r.text) << r.what;
  EXPECT_EQ(IoCodeFromErrno(ENAMETOOLONG), 3);
  EXPECT_EQ(IoCodeFromErrno(EMFILE), 4);
  EXPECT_EQ(IoCodeFromErrno(ENFILE), 4);
  EXPECT_EQ(IoCodeFromErrno(EROFS), 5);
  EXPECT_EQ(IoCodeFromErrno(EPERM), 5);
  EXPECT_EQ(IoCodeFromErrno(EDQUOT), 101);
  EXPECT_EQ(IoCodeFromErrno(EFBIG), 101);
  // Numbers without a code of their own never pass for one of the table.
  for (int err : {EIO, ESRCH, EINTR, ENETDOWN, ENETUNREACH, EISCONN, ELOOP})
    EXPECT_EQ(EInOutError(IoCodeFromErrno(err)).Message().view(), "I/O error " + std::to_string(err)) << err;
}

TEST_F(PosixFiles, CreateForWriteNeverFollowsALink) {
  writer::WriteFileBytes(dir.File("victim"), {9, 9, 9});
  ASSERT_EQ(::symlink(dir.File("victim").c_str(), dir.File("link").c_str()), 0);
  EXPECT_NE(FailureOf([&] { TFileChannel f; CreateForWrite(f, dir.File("link")); }), "no failure");
  EXPECT_EQ(writer::ReadFileBytes(dir.File("victim")), (writer::TBytes{9, 9, 9}));
}

// The fresh temporary file is opened without truncating it: an existing empty file stays as it
// is, made or not.
TEST_F(PosixFiles, CreateForWriteOfAnEmptyFile) {
  for (int round = 0; round < 2; ++round) {
    TFileChannel g;
    CreateForWrite(g, dir.File("fresh"));
    EXPECT_EQ(FileSizeOf(g), 0u);
    CloseChannel(g);
    EXPECT_TRUE(writer::ReadFileBytes(dir.File("fresh")).empty());
  }
}

}  // namespace
