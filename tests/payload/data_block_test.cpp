// ReadDataBlock over stored and compressed blocks: every row of its failure table, its edge
// cases, and where it leaves the file.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "host/fake/fake_host.h"
#include "host/file_services.h"
#include "inflate/zmem_hooks.h"
#include "payload/data_block.h"
#include "tests/inflate/inflate_fixtures.h"
#include "writer/dist_writer.h"

using namespace fixtures;
using writer::TBlockPlan;

namespace {

constexpr uint8_t Prefill = 0x5A;
const TBytes Lead = {'L', 'E', 'A', 'D'};
const TBytes Next = NoiseContent(70000, 21);  // what follows the block in the file

const TBytes Text = TextContent(3000);
const TBytes Stream = writer::ZlibCompress(Text);

TBlockPlan Stored(TBytes content) {
  TBlockPlan b;
  b.Content = std::move(content);
  b.Stored = true;
  return b;
}

TBlockPlan Compressed(TBytes content) {
  TBlockPlan b;
  b.Content = std::move(content);
  return b;
}

template <typename F>
TBlockPlan With(TBlockPlan b, F change) {
  change(b);
  return b;
}

struct TCase {
  const char* Name;
  TBytes Block;  // as it stands in the file, between Lead and Next
  uint16_t Size;
  std::string Expected;  // "ok" or the exception
  TBytes Content;        // what Buf holds afterwards, when ok (Prefill behind it)
  // The file's position afterwards when ok, counted from the block's start; by default right
  // behind the block.
  uint32_t Behind = UINT32_MAX;
  bool FileEnds = false;  // nothing follows the block
};

std::vector<TCase> Cases() {
  const TBytes stored = writer::EncodeDataBlock(Stored(Text));
  const TBytes compressed = writer::EncodeDataBlock(Compressed(Text));
  const TBytes big = TextContent(65535, 4);
  const TBytes shortStream = writer::ZlibCompress(TBytes(Text.begin(), Text.begin() + 1000));
  TBytes corrupt = Stream;
  corrupt[Stream.size() / 2] ^= 0xFF;
  const std::string readBeyond = "EInOutError|Read beyond end of file";

  return {
      {"stored", stored, 3000, "ok", Text},
      {"compressed", compressed, 3000, "ok", Text},
      {"compressed, largest content", writer::EncodeDataBlock(Compressed(big)), 65535, "ok", big},
      {"stored, largest content", writer::EncodeDataBlock(Stored(big)), 65535, "ok", big},
      // Nothing is read behind the header of an empty stored block; its DataAdler must be 1.
      {"stored, Size 0", writer::EncodeDataBlock(Stored({})), 0, "ok", {}},
      {"stored, Size 0, DataAdler not 1", writer::EncodeDataBlock(With(Stored({}), [](auto& b) { b.DataAdler = 2; })),
       0, DataError, {}},
      {"compressed, Size 0", writer::EncodeDataBlock(Compressed({})), 0, "ok", {}},
      {"compressed, Size 0, DataAdler not 1",
       writer::EncodeDataBlock(With(Compressed({}), [](auto& b) { b.DataAdler = 0; })), 0, DataError, {}},
      // The marker wins over whatever follows, even a valid stream.
      {"stored marker in front of a zlib stream", writer::EncodeDataBlock(Stored(Stream)),
       static_cast<uint16_t>(Stream.size()), "ok", Stream},
      // The last piece holds the block and what follows up to CompressedSize; none of it is
      // examined.
      {"bytes behind the stream within CompressedSize",
       writer::EncodeDataBlock(With(Compressed(Text), [](auto& b) { b.Stream = Concat(Stream, NoiseContent(200)); })),
       3000, "ok", Text},
      // A stream shorter than Size whose DataAdler is that of what it holds: the rest of Buf
      // keeps what it held.
      {"content shorter than Size, DataAdler of it",
       writer::EncodeDataBlock(With(Compressed(TBytes(Text.begin(), Text.begin() + 1000)), [&](auto& b) {
         b.UncompressedSize = 3000;
         b.Stream = shortStream;
       })),
       3000, "ok", TBytes(Text.begin(), Text.begin() + 1000)},

      // The failure table, row by row.
      {"file ends inside the header", TBytes(compressed.begin(), compressed.begin() + 10), 3000, readBeyond, {},
       UINT32_MAX, true},
      {"file ends inside the stored content", TBytes(stored.begin(), stored.end() - 1), 3000, readBeyond, {},
       UINT32_MAX, true},
      {"UncompressedSize differs from Size", compressed, 2999, DataError, {}},
      {"UncompressedSize differs, HeaderAdler right",
       writer::EncodeDataBlock(With(Compressed(Text), [](auto& b) { b.UncompressedSize = 3001; })), 3000, DataError,
       {}},
      {"UncompressedSize 65,536 never matches", writer::EncodeDataBlock(Stored(TextContent(65536))), 0, DataError, {}},
      {"HeaderAdler wrong", writer::EncodeDataBlock(With(Compressed(Text), [](auto& b) { b.HeaderAdler = 1; })), 3000,
       DataError, {}},
      {"stored content's Adler-32 wrong", writer::EncodeDataBlock(With(Stored(Text), [](auto& b) { b.DataAdler = 7; })),
       3000, DataError, {}},
      {"compressed content's Adler-32 wrong",
       writer::EncodeDataBlock(With(Compressed(Text), [](auto& b) { b.DataAdler = writer::Adler32(Text) ^ 0x10000; })), 3000, DataError, {}},
      {"stream corrupt", writer::EncodeDataBlock(With(Compressed(Text), [&](auto& b) { b.Stream = corrupt; })), 3000,
       DataError, {}},
      {"content longer than Size",
       writer::EncodeDataBlock(With(Compressed(Text), [](auto& b) { b.UncompressedSize = 2999; })), 2999, DataError, {}},
      {"content shorter than Size, DataAdler of the full content",
       writer::EncodeDataBlock(With(Compressed(Text), [&](auto& b) { b.Stream = shortStream; })), 3000, DataError, {}},
      {"CompressedSize smaller than the stream",
       writer::EncodeDataBlock(
           With(Compressed(Text), [&](auto& b) { b.CompressedSize = static_cast<uint32_t>(Stream.size() - 1); })),
       3000, CutShort, {}},
      {"CompressedSize 0", writer::EncodeDataBlock(With(Compressed(Text), [](auto& b) { b.CompressedSize = 0; })),
       3000, CutShort, {}},
      {"stream asks for a preset dictionary",
       writer::EncodeDataBlock(With(Compressed(Text), [&](auto& b) { b.Stream = DictionaryStream(Text, "setup"); })),
       3000, NeedsDictionary, {}},
  };
}

TEST(ReadDataBlock, EveryCase) {
  for (const TCase& c : Cases()) {
    SCOPED_TRACE(c.Name);
    TFakeHost fake;
    THostScope scope(fake);
    fake.Files["dist"] = Concat(Concat(Lead, c.Block), c.FileEnds ? TBytes() : Next);
    TFileChannel f;
    OpenForRead(f, "dist");
    SeekTo(f, static_cast<uint32_t>(Lead.size()));
    TBytes buf(c.Size + 16, Prefill);
    std::string outcome = Outcome([&] {
      ReadDataBlock(f, buf.data(), c.Size);
      return "ok";
    });
    EXPECT_EQ(outcome, c.Expected);
    if (outcome == "ok") {
      EXPECT_TRUE(std::equal(c.Content.begin(), c.Content.end(), buf.begin()));
      EXPECT_TRUE(std::all_of(buf.begin() + static_cast<long>(c.Content.size()), buf.end(),
                              [](uint8_t b) { return b == Prefill; }));
      uint32_t behind = c.Behind != UINT32_MAX ? c.Behind : static_cast<uint32_t>(c.Block.size());
      EXPECT_EQ(FilePosOf(f), Lead.size() + behind);
    }
    // Nothing to release after any outcome: zlib's blocks are all back, and no heap block
    // outlives the call.
    EXPECT_EQ(AllocCount, 0);
    EXPECT_EQ(fake.LiveZlibBlocks, 0);
    EXPECT_EQ(fake.LiveBufferBlocks, 0);
  }
}

TEST(ReadDataBlock, ConsecutiveBlocks) {
  TFakeHost fake;
  THostScope scope(fake);
  const TBytes second = TextContent(500, 2);
  fake.Files["dist"] = Concat(Concat(writer::EncodeDataBlock(Compressed(Text)), writer::EncodeDataBlock(Stored(second))),
                              writer::EncodeDataBlock(Compressed(Text)));
  TFileChannel f;
  OpenForRead(f, "dist");
  TBytes a(3000), b(500), c(3000);
  ReadDataBlock(f, a.data(), 3000);
  ReadDataBlock(f, b.data(), 500);
  ReadDataBlock(f, c.data(), 3000);
  EXPECT_EQ(a, Text);
  EXPECT_EQ(b, second);
  EXPECT_EQ(c, Text);
  EXPECT_EQ(FilePosOf(f), fake.Files["dist"].size());
}

// The block reader allocates nothing itself; what the inflater cannot have reaches the caller.
TEST(ReadDataBlock, MemoryForTheInflater) {
  for (bool global : {true, false}) {
    SCOPED_TRACE(global ? "zlib's state" : "the inflater's buffer");
    TFakeHost fake;
    THostScope scope(fake);
    fake.Files["dist"] = writer::EncodeDataBlock(Compressed(Text));
    (global ? fake.FailZlibCalls : fake.FailBufferCalls) = {1};
    TFileChannel f;
    OpenForRead(f, "dist");
    TBytes buf(3000);
    EXPECT_EQ(Outcome([&] {
                ReadDataBlock(f, buf.data(), 3000);
                return "ok";
              }),
              OutOfMemory);
    EXPECT_EQ(fake.LiveBufferBlocks, 0);
    EXPECT_EQ(fake.LiveZlibBlocks, 0);
  }
}

}  // namespace
