// The write sink over the POSIX host's channel to the temporary program: the channel's other
// operations see every byte written to it, and a file-size limit around the host's boundaries is
// "Disk full" at the write or at the sink's last write that meets it.
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "host/posix/posix_host.h"
#include "runtime/file_channel.h"
#include "runtime/short_string.h"
#include "runtime/write_sink.h"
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

// Through the host: the position, the size and a seek see every byte written, and after the
// sink's last write its carry too.
TEST(PosixWriteSink, TheChannelsOtherOperationsSeeEveryByte) {
  TTempDir dir;
  TEnvVar tmpdir("TMPDIR", dir.Path().c_str());
  TPosixHost host(0, nullptr);
  TTempProgram program;
  TTempFailure failure;
  ASSERT_TRUE(host.CreateTempProgram("INS", program, failure));
  const TBytes data = Pattern(Page + 100);
  TFileChannel f;
  ASSERT_FALSE(host.OpenTempWriter(program, f));
  WriteExact(f, data.data(), static_cast<uint32_t>(data.size()));
  EXPECT_EQ(FilePosOf(f), data.size());
  WriteExact(f, data.data(), 10);
  EXPECT_EQ(FileSizeOf(f), data.size() + 10);
  SeekTo(f, 3);
  WriteExact(f, data.data() + 50, static_cast<uint32_t>(Page));
  {
    SeekTo(f, static_cast<uint32_t>(data.size() + 10));
    TWriteSink sink(f, static_cast<uint32_t>(data.size() + 10));
    EXPECT_EQ(sink.Unit(), Unit);
    sink.Write(data.data(), 20);
    EXPECT_EQ(FileSizeOf(f), data.size() + 10) << "carried";
    sink.Flush();
    EXPECT_EQ(FileSizeOf(f), data.size() + 30);
  }
  CloseChannel(f);
  TBytes expected = data;
  expected.insert(expected.end(), data.begin(), data.begin() + 10);
  std::copy(data.begin() + 50, data.begin() + 50 + static_cast<long>(Page), expected.begin() + 3);
  expected.insert(expected.end(), data.begin(), data.begin() + 20);
  EXPECT_EQ(writer::ReadFileBytes(std::string(program.Path.view())), expected);
  EXPECT_TRUE(host.RemoveTempProgram(program));
}

// The temporary program written as the extraction writes it, under a file-size limit: at or
// above the size everything is written; below it "Disk full" comes from the write that meets
// the limit, or from the sink's last write when only that one does. The file goes either way.
TEST(PosixWriteSink, AFileSizeLimitAroundTheHostsBoundariesIsADiskFull) {
  const size_t total = 2 * Unit + 123;
  const TBytes data = Pattern(total);
  enum { Written = 0, FullAtWrite = 1, FullAtLastWrite = 2 };
  struct Row {
    size_t Limit;
    int Outcome;
  } rows[] = {{total + 1, Written},          {total, Written},              {total - 1, FullAtLastWrite},
              {2 * Unit + 1, FullAtLastWrite}, {2 * Unit, FullAtLastWrite},     {2 * Unit - 1, FullAtWrite},
              {Unit, FullAtWrite},             {Page, FullAtWrite},             {1, FullAtWrite}};
  for (const Row& r : rows) {
    TTempDir dir;
    TEnvVar tmpdir("TMPDIR", dir.Path().c_str());
    int outcome = ExitCodeOf(InChild([&] {
      struct rlimit limit = {r.Limit, r.Limit};
      if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) return 90;
      TPosixHost host(0, nullptr);
      TTempProgram program;
      TTempFailure failure;
      if (!host.CreateTempProgram("INS", program, failure)) return 91;
      TFileChannel writer;
      if (host.OpenTempWriter(program, writer)) return 95;
      int result = Written;
      std::string failed;
      {
        TWriteSink sink(writer, 0);
        failed = FailureOf([&] {
          for (size_t at = 0; at < total; at += 3000)
            sink.Write(data.data() + at, static_cast<uint32_t>(std::min<size_t>(3000, total - at)));
        });
        if (failed != "no failure") {
          result = FullAtWrite;
        } else {
          failed = FailureOf([&] { sink.Flush(); });
          if (failed != "no failure") result = FullAtLastWrite;
        }
      }
      CloseChannel(writer);
      if (result != Written && failed != "Disk full") return 92;
      if (result == Written && writer::ReadFileBytes(std::string(program.Path.view())) != data) return 93;
      if (!host.RemoveTempProgram(program)) return 94;
      return result;
    }));
    EXPECT_EQ(outcome, r.Outcome) << "limit " << r.Limit;
    EXPECT_TRUE(Entries(dir.Path()).empty()) << "limit " << r.Limit;
  }
}

}  // namespace
