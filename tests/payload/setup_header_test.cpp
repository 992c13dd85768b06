// ReadSetupHeader and the counted strings it makes: the record, the prompt bit, damaged blocks,
// and what stays allocated afterwards.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include "host/fake/fake_host.h"
#include "host/file_services.h"
#include "inflate/zmem_hooks.h"
#include "payload/counted_str.h"
#include "payload/setup_header.h"
#include "tests/inflate/inflate_fixtures.h"
#include "writer/dist_writer.h"

using namespace fixtures;

namespace {

const TBytes Lead = {'q', '1', '1', '1', '-', '1', '6', 0x1A};
using TStrings = std::array<std::string, 6>;
const TStrings Names = {"My Application", "b", "ccc", "dddd dddd", "e", "ffffff"};

TBytes Fixed(std::initializer_list<std::pair<size_t, uint8_t>> bytes, size_t size = 38) {
  TBytes fixed(size, 0);
  for (auto [at, value] : bytes) fixed.at(at) = value;
  return fixed;
}

TBytes Content(const TStrings& strings, TBytes fixed) {
  writer::THeaderPlan plan;
  for (size_t i = 0; i < 6; ++i) plan.Strings[i] = strings[i];
  plan.Fixed = std::move(fixed);
  return writer::EncodeSetupHeader(plan);
}

TBytes Block(TBytes content, bool stored = false) {
  writer::TBlockPlan plan;
  plan.Content = std::move(content);
  plan.Stored = stored;
  return writer::EncodeDataBlock(plan);
}

const TBytes Next = Block(TextContent(400));  // the block behind the header

void Put32(TBytes& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

// Six length fields with texts, the lengths given apart from the texts so that they can lie.
TBytes RawContent(const std::vector<std::pair<uint32_t, std::string>>& strings, const TBytes& fixed) {
  TBytes out;
  for (const auto& [len, text] : strings) {
    Put32(out, len);
    out.insert(out.end(), text.begin(), text.end());
  }
  return Concat(out, fixed);
}

std::string Text(TCountedStr s) { return s == nullptr ? "<null>" : std::string(s, CountedStrLength(s)); }

struct TReadCase {
  const char* Name;
  TBytes Block;
  std::string Expected;  // "ok" or the exception
  TStrings Strings;      // when ok
  TBytes Fixed;          // when ok: the record's fixed part
  bool DisableStartupPrompt;
};

std::vector<TReadCase> ReadCases() {
  const TBytes fixed = Fixed({{0, 0xAB}, {20, 0x33}, {37, 0xFF}});
  TStrings sixthEmpty = Names;
  sixthEmpty[5] = "";
  const TStrings none = {"", "", "", "", "", ""};
  TBytes fixed39 = Fixed({}, 39);
  const std::string withNul("App\0Name", 8);
  TStrings nulName = Names;
  nulName[0] = withNul;
  TBytes highBits;
  {
    // Only the low 16 bits of a length count.
    std::vector<std::pair<uint32_t, std::string>> raw;
    for (size_t i = 0; i < 6; ++i) raw.push_back({0x00010000u + static_cast<uint32_t>(Names[i].size()), Names[i]});
    highBits = RawContent(raw, fixed);
  }
  std::vector<std::pair<uint32_t, std::string>> pastTheEnd = {{1, "a"}, {1, "b"}, {1, "c"}, {1, "d"}, {1, "e"}, {60, "f"}};

  return {
      {"six strings and the fixed part", Block(Content(Names, fixed)), "ok", Names, fixed, false},
      {"stored block", Block(Content(Names, fixed), true), "ok", Names, fixed, false},
      {"6th string empty, fixed part right behind", Block(Content(sixthEmpty, fixed)), "ok", sixthEmpty, fixed, false},
      {"every string empty", Block(Content(none, Fixed({{36, 1}}))), "ok", none, Fixed({{36, 1}}), true},
      {"a NUL inside the name is kept", Block(Content(nulName, fixed)), "ok", nulName, fixed, false},
      {"length's high bits ignored", Block(highBits), "ok", Names, fixed, false},
      // Bit 0 of fixed byte 36 and nothing else.
      {"byte 36 is 0x06", Block(Content(Names, Fixed({{36, 0x06}}))), "ok", Names, Fixed({{36, 0x06}}), false},
      {"byte 36 is 0x01", Block(Content(Names, Fixed({{36, 0x01}}))), "ok", Names, Fixed({{36, 0x01}}), true},
      {"byte 36 is 0x07", Block(Content(Names, Fixed({{36, 0x07}}))), "ok", Names, Fixed({{36, 0x07}}), true},
      {"byte 36 is 0xFE", Block(Content(Names, Fixed({{36, 0xFE}}))), "ok", Names, Fixed({{36, 0xFE}}), false},
      {"bit 0 of the bytes around 36", Block(Content(Names, Fixed({{35, 1}, {37, 1}}))), "ok", Names,
       Fixed({{35, 1}, {37, 1}}), false},
      // Bytes the block does not supply stay zero.
      {"fewer fixed bytes", Block(Content(Names, TBytes(10, 0xFF))), "ok", Names,
       Concat(TBytes(10, 0xFF), TBytes(28, 0)), false},
      {"fixed part ends before byte 36", Block(Content(Names, TBytes(36, 0xFF))), "ok", Names,
       Concat(TBytes(36, 0xFF), TBytes(2, 0)), false},
      {"fixed part ends with byte 36", Block(Content(Names, TBytes(37, 0x01))), "ok", Names,
       Concat(TBytes(37, 0x01), TBytes(1, 0)), true},
      {"no fixed part at all", Block(Content(Names, {})), "ok", Names, TBytes(38, 0), false},

      {"more fixed bytes than the record holds", Block(Content(Names, fixed39)), DataError, {}, {}, false},
      {"a string runs past the block", Block(RawContent(pastTheEnd, fixed)), DataError, {}, {}, false},
      {"a length field runs past the block", Block(TBytes{3, 0, 0, 0, 'a', 'b', 'c', 1, 0}), DataError, {}, {}, false},
      {"empty block", Block({}), DataError, {}, {}, false},
      {"empty stored block", Block({}, true), DataError, {}, {}, false},
      {"the largest length", Block(RawContent({{0xFFFF, "x"}}, {})), DataError, {}, {}, false},
  };
}

class SetupHeaderTest : public ::testing::Test {
 protected:
  std::string Read(const TBytes& block, TSetupHeader& header) {
    Fake.Files["dist"] = Concat(Concat(Lead, block), Next);
    TFileChannel f;
    OpenForRead(f, "dist");
    SeekTo(f, static_cast<uint32_t>(Lead.size()));
    std::string outcome = Outcome([&] {
      ReadSetupHeader(f, header);
      return "ok";
    });
    Position = FilePosOf(f);
    CloseChannel(f);
    EXPECT_EQ(AllocCount, 0);
    EXPECT_EQ(Fake.LiveZlibBlocks, 0);
    return outcome;
  }

  // Heap blocks besides the header's strings: the content buffer must be gone.
  int OtherHeapBlocks(const TSetupHeader& header) const {
    int strings = 0;
    for (TCountedStr s : header.Strings) strings += s != nullptr;
    return Fake.LiveBufferBlocks - strings;
  }

  TFakeHost Fake;
  THostScope Scope{Fake};
  uint32_t Position = 0;
};

TEST_F(SetupHeaderTest, EveryCase) {
  for (const TReadCase& c : ReadCases()) {
    SCOPED_TRACE(c.Name);
    TSetupHeader header;
    EXPECT_EQ(Read(c.Block, header), c.Expected);
    EXPECT_EQ(OtherHeapBlocks(header), 0);
    if (c.Expected == "ok") {
      for (size_t i = 0; i < 6; ++i) {
        ASSERT_NE(header.Strings[i], nullptr) << i;
        EXPECT_EQ(Text(header.Strings[i]), c.Strings[i]) << i;
        EXPECT_EQ(header.Strings[i][c.Strings[i].size()], '\0') << i;
      }
      EXPECT_EQ(TBytes(header.Fixed, header.Fixed + 38), c.Fixed);
      EXPECT_EQ(header.DisableStartupPrompt(), c.DisableStartupPrompt);
      EXPECT_EQ(header.AppName(), header.Strings[0]);
      EXPECT_EQ(Position, Lead.size() + c.Block.size());
    } else {
      // A damaged record says nothing of the prompt.
      EXPECT_TRUE(std::all_of(header.Fixed, header.Fixed + 38, [](uint8_t b) { return b == 0; }));
    }
    DisposeSetupHeader(header);
    EXPECT_EQ(Fake.LiveBufferBlocks, 0);
  }
}

// An empty string is a real 5-byte counted string: the zero length and the NUL.
TEST_F(SetupHeaderTest, EmptyStringIsAFiveByteBlock) {
  TStrings strings = Names;
  strings[5] = "";
  TSetupHeader header;
  ASSERT_EQ(Read(Block(Content(strings, Fixed({}))), header), "ok");
  const uint8_t* block = reinterpret_cast<const uint8_t*>(header.Strings[5]) - 4;
  EXPECT_EQ(TBytes(block, block + 5), (TBytes{0, 0, 0, 0, 0}));
  DisposeSetupHeader(header);
}

// Strings made before the damage is found stay in the record.
TEST_F(SetupHeaderTest, StringsBeforeADamagedOneStay) {
  TSetupHeader header;
  EXPECT_EQ(Read(Block(RawContent({{2, "ab"}, {3, "cde"}, {50, "f"}}, {})), header), DataError);
  EXPECT_EQ(Text(header.Strings[0]), "ab");
  EXPECT_EQ(Text(header.Strings[1]), "cde");
  for (size_t i = 2; i < 6; ++i) EXPECT_EQ(header.Strings[i], nullptr) << i;
  DisposeSetupHeader(header);
  EXPECT_EQ(Fake.LiveBufferBlocks, 0);
}

// What the block reader finds wrong reaches the caller unchanged, with the buffer released.
TEST_F(SetupHeaderTest, DamagedBlocks) {
  const TBytes content = Content(Names, Fixed({}));
  const TBytes stream = writer::ZlibCompress(content);
  auto block = [&](auto change) {
    writer::TBlockPlan plan;
    plan.Content = content;
    change(plan);
    return writer::EncodeDataBlock(plan);
  };
  TBytes corrupt = stream;
  corrupt[stream.size() / 2] ^= 0x55;
  struct TCase {
    const char* Name;
    TBytes Block;
    std::string Expected;
    bool BufferAllocated;
    bool FileEnds = false;  // nothing follows the block
  } cases[] = {
      {"header Adler-32 wrong", block([](auto& b) { b.HeaderAdler = 12345; }), DataError, false},
      {"data Adler-32 wrong", block([](auto& b) { b.DataAdler = 12345; }), DataError, true},
      {"stream corrupt", block([&](auto& b) { b.Stream = corrupt; }), DataError, true},
      {"content longer than the block declares",
       block([&](auto& b) { b.UncompressedSize = static_cast<uint32_t>(content.size() - 1); }), DataError, true},
      // 65,536 + the real size: the low 16 bits are allocated, the block reader says no.
      {"UncompressedSize above 16 bits",
       block([&](auto& b) { b.UncompressedSize = static_cast<uint32_t>(content.size() + 65536); }), DataError, true},
      {"stream cut by CompressedSize",
       block([&](auto& b) { b.CompressedSize = static_cast<uint32_t>(stream.size() - 2); }), CutShort, true},
      {"preset dictionary", block([&](auto& b) { b.Stream = DictionaryStream(content, "My"); }), NeedsDictionary,
       true},
      {"file ends inside the header", TBytes(Next.begin(), Next.begin() + 10), "EInOutError|Read beyond end of file",
       false, true},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    Fake.BufferCalls = 0;
    TSetupHeader header;
    Fake.Files["dist"] = Concat(Concat(Lead, c.Block), c.FileEnds ? TBytes() : Next);
    TFileChannel f;
    OpenForRead(f, "dist");
    SeekTo(f, static_cast<uint32_t>(Lead.size()));
    EXPECT_EQ(Outcome([&] {
                ReadSetupHeader(f, header);
                return "ok";
              }),
              c.Expected);
    CloseChannel(f);
    // The header's own checksum is tested before anything is allocated.
    EXPECT_EQ(Fake.BufferCalls > 0, c.BufferAllocated);
    for (TCountedStr s : header.Strings) EXPECT_EQ(s, nullptr);
    EXPECT_EQ(Fake.LiveBufferBlocks, 0);
    EXPECT_EQ(AllocCount, 0);
  }
}

// The block's header is read once, checked before the buffer is allocated, and the block
// reader goes on behind it: no seeking back, no second read of it.
TEST_F(SetupHeaderTest, TheHeaderIsReadOnce) {
  for (bool stored : {false, true}) {
    SCOPED_TRACE(stored ? "stored" : "compressed");
    const TBytes block = Block(Content(Names, Fixed({})), stored);
    Fake.Files["dist"] = Concat(Concat(Lead, block), Next);
    TFileChannel f;
    OpenForRead(f, "dist");
    SeekTo(f, static_cast<uint32_t>(Lead.size()));
    const int reads = Fake.CallCount("read"), seeks = Fake.CallCount("seek"), positions = Fake.CallCount("pos");
    TSetupHeader header;
    ReadSetupHeader(f, header);
    // HeaderAdler, the 12 bytes it covers, then the content (stored, or the whole stream).
    EXPECT_EQ(Fake.CallCount("read") - reads, 3);
    EXPECT_EQ(Fake.CallCount("seek") - seeks, 0);
    EXPECT_EQ(Fake.CallCount("pos") - positions, 0);
    EXPECT_EQ(FilePosOf(f), Lead.size() + block.size());
    CloseChannel(f);
    DisposeSetupHeader(header);
  }
}

TEST_F(SetupHeaderTest, OutOfMemory) {
  const TBytes block = Block(Content(Names, Fixed({})));
  TSetupHeader first;
  ASSERT_EQ(Read(block, first), "ok");
  DisposeSetupHeader(first);
  const int heapCalls = Fake.BufferCalls;

  int outOfMemory = 0;
  for (int nth = 1; nth <= heapCalls; ++nth) {
    SCOPED_TRACE("heap allocation " + std::to_string(nth));
    Fake.BufferCalls = 0;
    Fake.FailBufferCalls = {nth};
    TSetupHeader header;
    std::string outcome = Read(block, header);
    // Only a smaller list of zlib's blocks may be refused unnoticed.
    if (outcome == fixtures::OutOfMemory) {
      ++outOfMemory;
    } else {
      EXPECT_EQ(outcome, "ok");
    }
    EXPECT_EQ(OtherHeapBlocks(header), 0);
    DisposeSetupHeader(header);
    EXPECT_EQ(Fake.LiveBufferBlocks, 0);
  }
  // At least the content buffer, the inflater's two buffers, the list of zlib's blocks and
  // the six strings.
  EXPECT_GE(outOfMemory, 10);
}

TEST(CountedStr, LayoutAndReplacement) {
  TFakeHost fake;
  THostScope scope(fake);
  TCountedStr s = nullptr;
  NewCountedStr(s, "hello", 5);
  const uint8_t* block = reinterpret_cast<const uint8_t*>(s) - 4;
  EXPECT_EQ(TBytes(block, block + 10), (TBytes{5, 0, 0, 0, 'h', 'e', 'l', 'l', 'o', 0}));
  EXPECT_STREQ(s, "hello");
  EXPECT_EQ(CountedStrLength(s), 5u);
  // A new text replaces the old one, which is released.
  NewCountedStr(s, "ab", 2);
  EXPECT_EQ(Text(s), "ab");
  EXPECT_EQ(fake.LiveBufferBlocks, 1);
  // Out of memory: the old text is gone and the reference is null.
  fake.FailBufferCalls = {fake.BufferCalls + 1};
  EXPECT_EQ(Outcome([&] {
              NewCountedStr(s, "xyz", 3);
              return "ok";
            }),
            OutOfMemory);
  EXPECT_EQ(s, nullptr);
  EXPECT_EQ(fake.LiveBufferBlocks, 0);
  DisposeCountedStr(s);  // null: nothing happens
  EXPECT_EQ(CountedStrLength(s), 0u);
}

}  // namespace
