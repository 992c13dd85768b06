// InflateStream with scripted callbacks: how it reads and writes, and that the Adler-32 it
// reports is that of exactly the bytes the write callback accepted.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "host/fake/fake_host.h"
#include "host/host.h"
#include "inflate/inflate_stream.h"
#include "inflate/zmem_hooks.h"
#include "runtime/exceptions.h"
#include "tests/inflate/inflate_fixtures.h"
#include "writer/dist_writer.h"
#include "zlib.h"

using namespace fixtures;

namespace {

constexpr uint32_t Untouched = 0xDEADBEEF;

// Serves a stream in pieces of at most PieceSize and records every call of both callbacks.
struct TScript {
  explicit TScript(TBytes stream = {}) : Stream(std::move(stream)) {}

  TBytes Stream;
  size_t PieceSize = InflateBufferSize;
  size_t Taken = 0;
  std::vector<uint16_t> ReadCounts;  // Count of every read call
  std::vector<uint16_t> Writes;      // Count of every write call
  size_t AcceptFromWrite = SIZE_MAX;  // the write call (from 0) that takes one byte less
  bool ThrowOnWrite = false;
  TBytes Accepted;
  uLong AcceptedAdler = adler32(0L, Z_NULL, 0);

  static uint16_t Read(void* buf, uint16_t count, void* data) {
    auto& s = *static_cast<TScript*>(data);
    s.ReadCounts.push_back(count);
    size_t n = std::min({static_cast<size_t>(count), s.PieceSize, s.Stream.size() - s.Taken});
    std::copy_n(s.Stream.begin() + static_cast<long>(s.Taken), n, static_cast<uint8_t*>(buf));
    s.Taken += n;
    return static_cast<uint16_t>(n);
  }
  static uint16_t Write(const void* buf, uint16_t count, void* data) {
    auto& s = *static_cast<TScript*>(data);
    // As a file's write would: the destination went away.
    if (s.ThrowOnWrite) RaiseInOutError(IoFault(TIoCode::AccessDenied));
    uint16_t take = s.Writes.size() == s.AcceptFromWrite ? static_cast<uint16_t>(count - 1) : count;
    s.Writes.push_back(count);
    auto* p = static_cast<const uint8_t*>(buf);
    s.Accepted.insert(s.Accepted.end(), p, p + take);
    s.AcceptedAdler = adler32(s.AcceptedAdler, p, take);
    return take;
  }
};

class InflateStreamTest : public ::testing::Test {
 protected:
  std::string Run(TScript& s, uint32_t& adler) {
    std::string outcome = Outcome([&] { return InflateStream(TScript::Read, TScript::Write, &s, adler) ? "True" : "False"; });
    EXPECT_EQ(AllocCount, 0);
    EXPECT_EQ(Fake.LiveZlibBlocks, 0);
    EXPECT_EQ(Fake.LiveBufferBlocks, 0);
    // Every read asks for a whole buffer.
    for (uint16_t c : s.ReadCounts) EXPECT_EQ(c, InflateBufferSize);
    return outcome;
  }

  TFakeHost Fake;
  THostScope Scope{Fake};
};

TEST_F(InflateStreamTest, OnePieceGivesManyWritesAndNoFurtherRead) {
  const TBytes content = RepeatContent(200000);
  TScript s{writer::ZlibCompress(content)};
  ASSERT_LT(s.Stream.size(), InflateBufferSize);
  uint32_t adler = Untouched;
  EXPECT_EQ(Run(s, adler), "True");
  // zlib still holds input after each full output buffer, so nothing more is read; the stream
  // ends within the first piece, so reading stops there.
  EXPECT_EQ(s.ReadCounts.size(), 1u);
  EXPECT_EQ(s.Writes, (std::vector<uint16_t>{32000, 32000, 32000, 32000, 32000, 32000, 8000}));
  EXPECT_EQ(s.Accepted, content);
  EXPECT_EQ(adler, writer::Adler32(content));
}

// The reported Adler-32 is the running checksum of the accepted bytes, whatever the content
// and however the source is cut into pieces.
TEST_F(InflateStreamTest, AdlerIsThatOfTheAcceptedOutput) {
  struct TCase {
    const char* Name;
    TBytes Content;
    int Level;
    size_t PieceSize;
  } cases[] = {
      {"empty", {}, 9, InflateBufferSize},
      {"one byte", {0x42}, 9, InflateBufferSize},
      {"text", TextContent(150000), 9, InflateBufferSize},
      {"text, one byte at a time", TextContent(40000), 9, 1},
      {"text, stored deflate blocks", TextContent(100000), 0, 1000},
      {"noise", NoiseContent(150000), 9, InflateBufferSize},
      {"noise, odd pieces", NoiseContent(70001), 6, 4097},
      {"long runs", RepeatContent(300000), 1, 7},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TScript s{writer::ZlibCompress(c.Content, c.Level)};
    s.PieceSize = c.PieceSize;
    uint32_t adler = Untouched;
    EXPECT_EQ(Run(s, adler), "True");
    EXPECT_EQ(s.Accepted, c.Content);
    EXPECT_EQ(adler, writer::Adler32(c.Content));
    EXPECT_EQ(adler, s.AcceptedAdler);
    for (uint16_t w : s.Writes) EXPECT_TRUE(w >= 1 && w <= InflateBufferSize) << w;
  }
}

TEST_F(InflateStreamTest, ShortWriteEndsAtOnceWithFalse) {
  const TBytes content = TextContent(150000);
  for (size_t shortCall : {size_t{0}, size_t{2}, size_t{4}}) {
    SCOPED_TRACE("short write " + std::to_string(shortCall));
    TScript s{writer::ZlibCompress(content)};
    s.AcceptFromWrite = shortCall;
    uint32_t adler = Untouched;
    EXPECT_EQ(Run(s, adler), "False");
    EXPECT_EQ(adler, Untouched);
    // No write after the short one, and the accepted bytes are the content's beginning.
    EXPECT_EQ(s.Writes.size(), shortCall + 1);
    EXPECT_TRUE(std::equal(s.Accepted.begin(), s.Accepted.end(), content.begin()));
  }
}

TEST_F(InflateStreamTest, FailuresLeaveAdlerUntouched) {
  const TBytes content = TextContent(100000);
  TBytes badTrailer = writer::ZlibCompress(content);
  badTrailer.back() ^= 1;
  TBytes cut = writer::ZlibCompress(content);
  cut.resize(cut.size() - 4);
  struct TCase {
    const char* Name;
    TBytes Stream;
    bool ThrowOnWrite;
    std::string Expected;
  } cases[] = {
      {"data error in the trailer", badTrailer, false, DataError},
      {"source ends before the stream", cut, false, CutShort},
      {"preset dictionary", DictionaryStream(content, "the program"), false, NeedsDictionary},
      {"the write callback raises", writer::ZlibCompress(content), true, "EInOutError|File access denied"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TScript s{c.Stream};
    s.ThrowOnWrite = c.ThrowOnWrite;
    uint32_t adler = Untouched;
    EXPECT_EQ(Run(s, adler), c.Expected);
    EXPECT_EQ(adler, Untouched);
  }
}

// Once the source has ended nothing more is read: every later call of inflate finishes.
TEST_F(InflateStreamTest, NoReadAfterTheSourceEnded) {
  TScript empty;
  uint32_t adler = Untouched;
  EXPECT_EQ(Run(empty, adler), CutShort);
  EXPECT_EQ(empty.ReadCounts.size(), 1u);

  TScript cut{writer::ZlibCompress(NoiseContent(70000))};
  cut.Stream.resize(cut.Stream.size() - 10);
  EXPECT_EQ(Run(cut, adler), CutShort);
  // Three pieces hold the cut stream; the fourth read returns 0.
  EXPECT_EQ(cut.ReadCounts.size(), 4u);
}

}  // namespace
