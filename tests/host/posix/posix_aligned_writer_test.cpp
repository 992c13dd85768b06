// The aligned writes of the POSIX host: the file holds exactly what was written, for pieces of
// every size and alignment; every write the kernel sees starts and ends on a boundary of the
// unit, but for the carry's last one; short writes and a full medium, also at the carry's last
// write, come out as the channel expects; and a file-size limit around the host's boundaries is
// "Disk full" at the write or at the close that meets it.
#include <gtest/gtest.h>

#include <errno.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "host/file_services.h"
#include "host/posix/posix_aligned_writer.h"
#include "host/posix/posix_host.h"
#include "platform/posix_fd.h"
#include "runtime/short_string.h"
#include "tests/support/failure_of.h"
#include "tests/support/posix/posix_test_support.h"
#include "tests/support/posix/run_program.h"
#include "tests/support/temp_dir.h"
#include "writer/dist_writer.h"

namespace {

using TBytes = std::vector<uint8_t>;

const size_t Page = static_cast<size_t>(::sysconf(_SC_PAGESIZE));
// The boundaries of the host's writes.
const size_t Unit = HostWriteUnit();

TBytes Pattern(size_t n) {
  TBytes b(n);
  for (size_t i = 0; i < n; ++i) b[i] = static_cast<uint8_t>(i * 131 + i / 251);
  return b;
}

size_t Sum(const std::vector<size_t>& pieces) {
  size_t total = 0;
  for (size_t n : pieces) total += n;
  return total;
}

// The piece sequences for boundaries every u bytes: every remainder against u, the inflater's
// full and short passes, and the smallest cases.
std::vector<std::vector<size_t>> PieceSequences(size_t u) {
  std::vector<std::vector<size_t>> all = {{1}, {u - 1}, {u}, {u + 1}, {u - 1, 1}, {u - 1, 2, u}};
  std::vector<size_t> sweep;
  for (size_t r : {size_t{1}, size_t{2}, u / 2, u - 2, u - 1, u, u + 1})
    for (size_t k = 0; k < 3; ++k) sweep.push_back(k * u + r);
  all.push_back(sweep);
  std::reverse(sweep.begin(), sweep.end());
  all.push_back(sweep);
  all.push_back({32000, 32000, 1712, 32000, 17, 32000, 32000, 30000, 2000, 32000, 5});
  std::vector<size_t> small;
  for (size_t n = 1; n < 200; ++n) small.push_back(n * 37 % 1009 + 1);
  all.push_back(small);
  return all;
}

// What the kernel was handed: one entry per call, where it started and how much went.
struct TCall {
  uint64_t At;
  size_t Bytes;
};
std::vector<TCall> Calls;

ssize_t RecordingWritev(int fd, const struct iovec* pieces, int count) {
  off_t at = ::lseek(fd, 0, SEEK_CUR);
  ssize_t n = ::writev(fd, pieces, count);
  if (n > 0) Calls.push_back({static_cast<uint64_t>(at), static_cast<size_t>(n)});
  return n;
}

// The piece's bytes as a channel gives them: offered again from where a short write stopped.
int WriteWhole(TAlignedWriter& w, const uint8_t* p, size_t n) {
  while (n > 0) {
    size_t put = 0;
    if (int err = w.Write(p, n, put)) return err;
    if (put == 0) return ENOSPC;
    p += put;
    n -= put;
  }
  return 0;
}

TEST(AlignedWriter, EveryPieceSizeGivesTheSameFileInAlignedWrites) {
  TTempDir dir;
  for (size_t u : {Page, Unit}) {
  for (const std::vector<size_t>& pieces : PieceSequences(u)) {
    const TBytes data = Pattern(Sum(pieces));
    const std::string path = dir.File("out");
    ::unlink(path.c_str());
    TFd fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
    ASSERT_TRUE(fd.IsOpen());
    Calls.clear();
    TAlignedWriter w(fd.Get(), 0, u, RecordingWritev);
    size_t at = 0, expectedCalls = 0;
    for (size_t n : pieces) {
      // A call for every piece that reaches a boundary, none for one that does not.
      if ((at + n) / u > at / u) ++expectedCalls;
      ASSERT_EQ(WriteWhole(w, data.data() + at, n), 0);
      at += n;
      EXPECT_EQ(w.Carried(), at % u);
    }
    ASSERT_EQ(w.Flush(), 0);
    EXPECT_EQ(w.Carried(), 0u);
    if (at % u != 0) ++expectedCalls;
    fd.Close();
    const std::string what = std::to_string(pieces.size()) + " pieces from " + std::to_string(pieces[0]) +
                             ", unit " + std::to_string(u);
    EXPECT_EQ(writer::ReadFileBytes(path), data) << what;
    ASSERT_EQ(Calls.size(), expectedCalls) << what;
    for (size_t i = 0; i < Calls.size(); ++i) {
      EXPECT_EQ(Calls[i].At % u, 0u) << "call " << i << ", " << what;
      // The carry's last write at the end alone ends short of a boundary.
      if (i + 1 < Calls.size() || at % u == 0) {
        EXPECT_EQ((Calls[i].At + Calls[i].Bytes) % u, 0u) << "call " << i << ", " << what;
      }
    }
  }
  }
}

// A medium in memory, standing in for the kernel: Capacity bytes, at most Most per call, and
// the first call interrupted by a signal.
struct TMedium {
  TBytes Held;
  size_t Capacity = SIZE_MAX;
  size_t Most = SIZE_MAX;
  bool Interrupt = true;
} Medium;

ssize_t MediumWritev(int, const struct iovec* pieces, int count) {
  if (Medium.Interrupt) {
    Medium.Interrupt = false;
    errno = EINTR;
    return -1;
  }
  size_t room = std::min(Medium.Capacity - Medium.Held.size(), Medium.Most);
  if (room == 0) {
    errno = ENOSPC;
    return -1;
  }
  size_t moved = 0;
  for (int i = 0; i < count && moved < room; ++i) {
    size_t n = std::min(pieces[i].iov_len, room - moved);
    const auto* p = static_cast<const uint8_t*>(pieces[i].iov_base);
    Medium.Held.insert(Medium.Held.end(), p, p + n);
    moved += n;
  }
  return static_cast<ssize_t>(moved);
}

TEST(AlignedWriter, ShortWritesAndAFullMedium) {
  const std::vector<size_t> pieces = {32000, 32000, 1712, 32000, 17, 32000, 3000};
  const size_t total = Sum(pieces);
  const size_t lastBoundary = total / Page * Page;
  const TBytes data = Pattern(total);
  for (size_t most : {size_t{1}, size_t{100}, Page - 1, Page + 1, 3 * Page, SIZE_MAX}) {
    for (size_t capacity : {total, total + 1, total - 1, lastBoundary, lastBoundary - 1, size_t{5000}, size_t{0}}) {
      Medium = TMedium{{}, capacity, most, true};
      TAlignedWriter w(-1, 0, Page, MediumWritev);
      int err = 0;
      bool failedAtFlush = false;
      size_t at = 0;
      for (size_t n : pieces) {
        if ((err = WriteWhole(w, data.data() + at, n)) != 0) break;
        at += n;
      }
      if (err == 0) failedAtFlush = (err = w.Flush()) != 0;
      const std::string what = "most " + std::to_string(most) + ", capacity " + std::to_string(capacity);
      // Whatever fits is the file's start, byte for byte; a failure is a full medium.
      EXPECT_EQ(Medium.Held, TBytes(data.begin(), data.begin() + std::min(total, capacity))) << what;
      EXPECT_EQ(err, capacity >= total ? 0 : ENOSPC) << what;
      // With whole writes, a medium that holds every page but the last meets only the carry's write.
      if (most == SIZE_MAX && capacity < total) {
        EXPECT_EQ(failedAtFlush, capacity >= lastBoundary) << what;
      }
    }
  }
}

// Through the host: the position, the size and a seek see every byte written, carried or not.
TEST(AlignedWriter, TheHostsOtherOperationsSeeTheCarriedBytes) {
  TTempDir dir;
  TPosixHost host(0, nullptr);
  THostScope scope(host);
  const TBytes data = Pattern(Page + 100);
  TFileChannel f;
  CreateForWrite(f, dir.File("out"));
  WriteExact(f, data.data(), static_cast<uint32_t>(data.size()));
  EXPECT_EQ(FilePosOf(f), data.size());
  WriteExact(f, data.data(), 10);
  EXPECT_EQ(FileSizeOf(f), data.size() + 10);
  SeekTo(f, 3);
  WriteExact(f, data.data() + 50, static_cast<uint32_t>(Page));
  CloseChannel(f);
  TBytes expected = data;
  expected.insert(expected.end(), data.begin(), data.begin() + 10);
  std::copy(data.begin() + 50, data.begin() + 50 + static_cast<long>(Page), expected.begin() + 3);
  EXPECT_EQ(writer::ReadFileBytes(dir.File("out")), expected);
}

// The temporary file written as the extraction writes it, under a file-size limit: at or
// above the size everything is written; below it "Disk full" comes from the write that meets
// the limit, or from the close when only the carry's last write does. The file goes either way.
TEST(AlignedWriter, AFileSizeLimitAroundTheHostsBoundariesIsADiskFull) {
  const size_t total = 2 * Unit + 123;
  const TBytes data = Pattern(total);
  enum { Written = 0, FullAtWrite = 1, FullAtClose = 2 };
  struct Row {
    size_t Limit;
    int Outcome;
  } rows[] = {{total + 1, Written},      {total, Written},          {total - 1, FullAtClose},
              {2 * Unit + 1, FullAtClose}, {2 * Unit, FullAtClose},     {2 * Unit - 1, FullAtWrite},
              {Unit, FullAtWrite},         {Page, FullAtWrite},         {1, FullAtWrite}};
  for (const Row& r : rows) {
    TTempDir dir;
    TEnvVar tmpdir("TMPDIR", dir.Path().c_str());
    int outcome = ExitCodeOf(InChild([&] {
      struct rlimit limit = {r.Limit, r.Limit};
      if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) return 90;
      TPosixHost host(0, nullptr);
      THostScope scope(host);
      char name[CTextBufferSize];
      if (host.CreateTempFile("INS", name) == 0) return 91;
      TFileChannel writer;
      CreateForWrite(writer, name);
      int result = Written;
      std::string failure = FailureOf([&] {
        for (size_t at = 0; at < total; at += 3000)
          WriteExact(writer, data.data() + at, static_cast<uint32_t>(std::min<size_t>(3000, total - at)));
      });
      if (failure != "no failure") result = FullAtWrite;
      std::string closing = FailureOf([&] { CloseChannel(writer); });
      if (result == Written && closing != "no failure") result = FullAtClose;
      if ((result == FullAtWrite ? failure : closing) != "Disk full" && result != Written) return 92;
      if (result == Written && writer::ReadFileBytes(name) != data) return 93;
      if (!host.DeleteByName(name)) return 94;
      return result;
    }));
    EXPECT_EQ(outcome, r.Outcome) << "limit " << r.Limit;
    EXPECT_TRUE(Entries(dir.Path()).empty()) << "limit " << r.Limit;
  }
}

}  // namespace
