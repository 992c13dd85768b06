// The write sink: the file holds exactly what was written, for pieces of every size and
// alignment; every write the device sees starts and ends on a boundary of the unit, but for the
// carry's last one; short writes and a full medium, also at the carry's last write, come out as
// the channel expects.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "runtime/exceptions.h"
#include "runtime/file_channel.h"
#include "runtime/write_sink.h"

namespace {

using TBytes = std::vector<uint8_t>;

constexpr uint32_t Page = 4096;
constexpr uint32_t HostUnit = 256 * 1024;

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
  std::vector<std::vector<size_t>> all = {{1}, {u - 1}, {u}, {u + 1}, {u - 1, 1}, {u - 1, 2, u}, {1, 3 * u}};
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

// A medium in memory, standing in for a host's file: Capacity bytes, at most Most a call, each
// call recorded (where it started and how much went).
class TMedium : public TChannelDevice {
 public:
  struct TCall {
    uint64_t At;
    size_t Bytes;
  };
  TBytes Held;
  size_t Capacity = SIZE_MAX;
  size_t Most = SIZE_MAX;
  std::vector<TCall> Calls;

  TFileChannel Channel(uint32_t unit) {
    TFileChannel f;
    f.Device = this;
    f.File = TFaultFile::TempFile;
    f.WriteUnit = unit;
    return f;
  }

  TIoError Write(TFileHandle, const void* Buffer, uint32_t Count, uint32_t& Put) override {
    const size_t room = std::min(Capacity - Held.size(), Most);
    Put = static_cast<uint32_t>(std::min<size_t>(Count, room));
    if (Put > 0) Calls.push_back({Held.size(), Put});
    const auto* p = static_cast<const uint8_t*>(Buffer);
    Held.insert(Held.end(), p, p + Put);
    return IoOk();
  }
  TIoError Read(TFileHandle, void*, uint32_t, uint32_t&) override { return IoFault(TIoCode::AccessDenied); }
  TIoError Seek(TFileHandle, uint32_t) override { return IoOk(); }
  TIoError Size(TFileHandle, uint32_t& Size) override {
    Size = static_cast<uint32_t>(Held.size());
    return IoOk();
  }
  TIoError Position(TFileHandle, uint32_t& Pos) override {
    Pos = static_cast<uint32_t>(Held.size());
    return IoOk();
  }
  TIoError Close(TFileHandle) override { return IoOk(); }
};

}  // namespace

TEST(WriteSink, EveryPieceSizeGivesTheSameFileInAlignedWrites) {
  for (uint32_t u : {Page, HostUnit}) {
    for (const std::vector<size_t>& pieces : PieceSequences(u)) {
      const TBytes data = Pattern(Sum(pieces));
      TMedium medium;
      TFileChannel f = medium.Channel(u);
      TWriteSink sink(f, 0);
      const std::string what = std::to_string(pieces.size()) + " pieces from " + std::to_string(pieces[0]) +
                               ", unit " + std::to_string(u);
      size_t at = 0;
      for (size_t n : pieces) {
        const size_t callsBefore = medium.Calls.size();
        const bool carrying = sink.Carried() > 0;
        sink.Write(data.data() + at, static_cast<uint32_t>(n));
        const size_t boundaries = (at + n) / u - at / u;
        at += n;
        EXPECT_EQ(sink.Carried(), at % u) << what;
        // No call for a piece that reaches no boundary; one for a piece that does, and a second
        // only when it filled a carry and reached another boundary behind.
        const size_t calls = medium.Calls.size() - callsBefore;
        const size_t expected = boundaries == 0 ? 0 : boundaries == 1 || !carrying ? 1 : 2;
        EXPECT_EQ(calls, expected) << what;
      }
      sink.Flush();
      EXPECT_EQ(sink.Carried(), 0u);
      EXPECT_EQ(medium.Held, data) << what;
      for (size_t i = 0; i < medium.Calls.size(); ++i) {
        EXPECT_EQ(medium.Calls[i].At % u, 0u) << "call " << i << ", " << what;
        // The carry's last write at the end alone ends short of a boundary.
        if (i + 1 < medium.Calls.size() || at % u == 0) {
          EXPECT_EQ((medium.Calls[i].At + medium.Calls[i].Bytes) % u, 0u) << "call " << i << ", " << what;
        }
      }
    }
  }
}

// From a position off a boundary, the first write reaches the next boundary and every later one
// is aligned; a unit of 1 writes each piece as it comes and holds nothing.
TEST(WriteSink, FromAnyPositionAndWithAUnitOfOne) {
  TMedium medium;
  TFileChannel f = medium.Channel(Page);
  TWriteSink sink(f, 100);
  const TBytes data = Pattern(40000);
  sink.Write(data.data(), 32000 % Page);
  sink.Write(data.data() + 32000 % Page, 3 * Page);
  sink.Flush();
  ASSERT_FALSE(medium.Calls.empty());
  EXPECT_EQ(medium.Calls[0].Bytes, Page - 100);
  for (size_t i = 1; i + 1 < medium.Calls.size(); ++i) EXPECT_EQ((100 + medium.Calls[i].At) % Page, 0u) << i;

  TMedium plain;
  TFileChannel g = plain.Channel(1);
  TWriteSink straight(g, 0);
  EXPECT_EQ(straight.Unit(), 1u);
  for (uint32_t n : {1u, 32000u, 7u}) {
    straight.Write(data.data(), n);
    EXPECT_EQ(straight.Carried(), 0u);
    EXPECT_EQ(plain.Calls.back().Bytes, n);
  }
  EXPECT_EQ(plain.Calls.size(), 3u);
}

TEST(WriteSink, ShortWritesAndAFullMedium) {
  const std::vector<size_t> pieces = {32000, 32000, 1712, 32000, 17, 32000, 3000};
  const size_t total = Sum(pieces);
  const size_t lastBoundary = total / Page * Page;
  const TBytes data = Pattern(total);
  for (size_t most : {size_t{1}, size_t{100}, size_t{Page - 1}, size_t{Page + 1}, size_t{3 * Page}, SIZE_MAX}) {
    for (size_t capacity : {total, total + 1, total - 1, lastBoundary, lastBoundary - 1, size_t{5000}, size_t{0}}) {
      TMedium medium;
      medium.Capacity = capacity;
      medium.Most = most;
      TFileChannel f = medium.Channel(Page);
      TWriteSink sink(f, 0);
      TIoError error;
      bool failedAtFlush = false;
      try {
        size_t at = 0;
        for (size_t n : pieces) {
          sink.Write(data.data() + at, static_cast<uint32_t>(n));
          at += n;
        }
        failedAtFlush = true;
        sink.Flush();
        failedAtFlush = false;
      } catch (const EInOutError& e) {
        error = e.Error();
        EXPECT_EQ(e.Fault().File, TFaultFile::TempFile);
      }
      const std::string what = "most " + std::to_string(most) + ", capacity " + std::to_string(capacity);
      // Whatever fits is the file's start, byte for byte; a failure is a full medium.
      EXPECT_EQ(medium.Held, TBytes(data.begin(), data.begin() + static_cast<long>(std::min(total, capacity)))) << what;
      EXPECT_EQ(error.Code, capacity >= total ? TIoCode::None : TIoCode::DiskFull) << what;
      // With whole writes, a medium that holds every page but the last meets only the carry's write.
      if (most == SIZE_MAX && capacity < total) {
        EXPECT_EQ(failedAtFlush, capacity >= lastBoundary) << what;
      }
    }
  }
}
