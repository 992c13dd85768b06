// DecompressData between memory and files: limits, outcomes, the Adler-32 out-parameter, file
// positions, and that zlib's blocks all come back.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "host/fake/fake_host.h"
#include "host/file_services.h"
#include "host/platform_host.h"
#include "inflate/inflate_stream.h"
#include "inflate/zmem_hooks.h"
#include "runtime/short_string.h"
#include "runtime/write_sink.h"
#include "tests/inflate/inflate_fixtures.h"
#include "tests/support/temp_dir.h"
#include "writer/dist_writer.h"
#include "zlib.h"

using namespace fixtures;

namespace {

constexpr uint32_t Untouched = 0xDEADBEEF;
constexpr uint8_t Guard = 0xEE;

const TBytes Text1000 = TextContent(1000);
const TBytes Text100k = TextContent(100000);
const TBytes Noise100k = NoiseContent(100000);
const TBytes Repeat200k = RepeatContent(200000);
const TBytes Stream1000 = writer::ZlibCompress(Text1000);
const TBytes Stream100k = writer::ZlibCompress(Text100k);

// DecompressData from memory into memory.
bool MemoryToMemory(const TBytes& stream, uint32_t sourceLeft, uint8_t* dest, uint32_t destLeft, uint32_t& adler) {
  TDecompressSource source = TDecompressSource::FromMemory(stream.data(), sourceLeft);
  TDecompressDest into = TDecompressDest::IntoMemory(dest, destLeft);
  return DecompressData(source, into, adler);
}

// DecompressData from a file into a file through a write sink, which is flushed once the stream
// has been inflated.
bool FileToFile(TFileChannel& src, uint32_t sourceLeft, TFileChannel& dst, uint32_t destLeft, uint32_t& adler) {
  TWriteSink sink(dst, 0);
  TDecompressSource source = TDecompressSource::FromFile(src, sourceLeft);
  TDecompressDest into = TDecompressDest::IntoFile(sink, destLeft);
  const bool done = DecompressData(source, into, adler);
  sink.Flush();
  return done;
}

// The writer of a temporary program named Name on the host installed.
TFileChannel Writer(const std::string& name, TTempProgram& program) {
  if (auto* fake = dynamic_cast<TFakeHost*>(&Host())) fake->TempName = name;
  TTempFailure failure;
  EXPECT_TRUE(Host().CreateTempProgram("INS", program, failure));
  TFileChannel dst;
  EXPECT_FALSE(Host().OpenTempWriter(program, dst));
  return dst;
}

TBytes Patched(TBytes b, size_t at, uint8_t value) {
  b.at(at) = value;
  return b;
}

// The first two bytes of a zlib header for the given window bits and method, check bits right.
TBytes ZlibHeader(int windowBits, int method) {
  uint8_t cmf = static_cast<uint8_t>(((windowBits - 8) << 4) | method);
  uint8_t flg = static_cast<uint8_t>(31 - (cmf * 256) % 31);
  return {cmf, flg};
}

struct TMemoryCase {
  const char* Name;
  TBytes Stream;
  uint32_t SourceLeft;
  uint32_t DestLeft;
  std::string Expected;  // "True", "False" or the exception
  const TBytes* Content;  // what the stream holds; the destination receives a prefix of it
  size_t Written;         // bytes the destination receives; Decodable: all that arrives decodes to
};

constexpr size_t Decodable = SIZE_MAX;

// What the first n bytes of a stream decode to, by zlib alone.
size_t DecodableLength(const TBytes& stream, uint32_t n) {
  z_stream s{};
  inflateInit(&s);
  TBytes out(1 << 20);
  s.next_in = const_cast<uint8_t*>(stream.data());
  s.avail_in = n;
  s.next_out = out.data();
  s.avail_out = static_cast<uInt>(out.size());
  inflate(&s, Z_NO_FLUSH);
  inflateEnd(&s);
  return s.total_out;
}

std::vector<TMemoryCase> MemoryCases() {
  const uint32_t n1000 = static_cast<uint32_t>(Stream1000.size());
  const uint32_t n100k = static_cast<uint32_t>(Stream100k.size());
  static const TBytes empty;
  const TBytes emptyStream = writer::ZlibCompress(empty);
  const TBytes noiseStream = writer::ZlibCompress(Noise100k);
  const TBytes storedStream = writer::ZlibCompress(Text100k, 0);
  const TBytes repeatStream = writer::ZlibCompress(Repeat200k);
  const TBytes withTrailing = Concat(Stream1000, NoiseContent(300, 3));
  const TBytes dictStream = DictionaryStream(Text1000, "install setup program");
  // Block type 3 does not exist: the first deflate byte is already an error.
  const TBytes badBlockType = Concat(ZlibHeader(15, 8), TBytes{0x07, 0, 0, 0, 0, 0});
  const TBytes bigWindow = Concat(ZlibHeader(16, 8), TBytes(Stream1000.begin() + 2, Stream1000.end()));
  const TBytes badMethod = Concat(ZlibHeader(15, 7), TBytes(Stream1000.begin() + 2, Stream1000.end()));

  return {
      {"content exactly DestLeft", Stream1000, n1000, 1000, "True", &Text1000, 1000},
      {"content shorter than DestLeft", Stream1000, n1000, 5000, "True", &Text1000, 1000},
      {"no destination limit", Stream100k, n100k, NoDestLimit, "True", &Text100k, 100000},
      {"many passes, exactly DestLeft", Stream100k, n100k, 100000, "True", &Text100k, 100000},
      {"one byte short", Stream1000, n1000, 999, "False", &Text1000, 999},
      {"one byte short after many passes", Stream100k, n100k, 99999, "False", &Text100k, 99999},
      {"DestLeft 0 and some content", Stream1000, n1000, 0, "False", &Text1000, 0},
      {"DestLeft 0 and empty content", emptyStream, static_cast<uint32_t>(emptyStream.size()), 0, "True", &empty, 0},
      {"empty content, no limit", emptyStream, static_cast<uint32_t>(emptyStream.size()), NoDestLimit, "True", &empty,
       0},
      {"stored deflate blocks", storedStream, static_cast<uint32_t>(storedStream.size()), 100000, "True", &Text100k,
       100000},
      {"incompressible content", noiseStream, static_cast<uint32_t>(noiseStream.size()), 100000, "True", &Noise100k,
       100000},
      {"one piece, many passes", repeatStream, static_cast<uint32_t>(repeatStream.size()), 200000, "True", &Repeat200k,
       200000},
      {"bytes behind the stream not examined", withTrailing, static_cast<uint32_t>(withTrailing.size()), 1000, "True",
       &Text1000, 1000},
      {"empty source", Stream1000, 0, 1000, CutShort, &Text1000, 0},
      {"header only", Stream1000, 2, 1000, CutShort, &Text1000, 0},
            // Every pass but the failing one is written: all that the delivered bytes decode to.
      {"source one byte short (trailer cut)", Stream1000, n1000 - 1, 1000, CutShort, &Text1000, Decodable},
      {"source cut in the deflate data", Stream100k, n100k / 2, 100000, CutShort, &Text100k, Decodable},
      {"source cut, the bits are already an error", badBlockType, 3, 1000, DataError, &Text1000, 0},
      {"preset dictionary", dictStream, static_cast<uint32_t>(dictStream.size()), 1000, NeedsDictionary, &Text1000,
       0},
      {"header check bits wrong", Patched(Stream1000, 1, Stream1000[1] ^ 1), n1000, 1000, DataError, &Text1000, 0},
      {"compression method not deflate", badMethod, n1000, 1000, DataError, &Text1000, 0},
      {"window larger than 32 KB", bigWindow, n1000, 1000, DataError, &Text1000, 0},
      {"no such block type", badBlockType, static_cast<uint32_t>(badBlockType.size()), 1000, DataError, &Text1000, 0},
      {"trailer wrong", Patched(Stream1000, n1000 - 1, Stream1000[n1000 - 1] ^ 0x40), n1000, 1000, DataError,
       &Text1000, 0},
      // The pass that meets the trailer has 4,000 bytes of output, not written.
      {"trailer wrong after many passes", Patched(Stream100k, n100k - 1, Stream100k[n100k - 1] ^ 0x40), n100k, 100000,
       DataError, &Text100k, 96000},
  };
}

class DecompressDataTest : public ::testing::Test {
 protected:
  void ExpectEverythingReturned(const std::string& name) {
    EXPECT_EQ(AllocCount, 0) << name;
    EXPECT_EQ(AllocList, nullptr) << name;
    EXPECT_EQ(Fake.LiveZlibBlocks, 0) << name;
    EXPECT_EQ(Fake.LiveBufferBlocks, 0) << name;
  }

  TFakeHost Fake;
  THostScope Scope{Fake};
};

TEST_F(DecompressDataTest, MemoryToMemory) {
  for (const TMemoryCase& c : MemoryCases()) {
    SCOPED_TRACE(c.Name);
    TBytes dest(c.Content->size() + 64, Guard);
    uint32_t adler = Untouched;
    std::string outcome = Outcome([&] {
      return MemoryToMemory(c.Stream, c.SourceLeft, dest.data(), c.DestLeft, adler) ? "True" : "False";
    });
    EXPECT_EQ(outcome, c.Expected);
    // The out-parameter is written only when the whole stream reached the destination.
    if (outcome == "True") {
      EXPECT_EQ(adler, writer::Adler32(*c.Content));
    } else {
      EXPECT_EQ(adler, Untouched);
    }
    const size_t written = c.Written == Decodable ? DecodableLength(c.Stream, c.SourceLeft) : c.Written;
    ASSERT_LE(written, c.Content->size());
    EXPECT_TRUE(std::equal(dest.begin(), dest.begin() + static_cast<long>(written), c.Content->begin()));
    EXPECT_TRUE(std::all_of(dest.begin() + static_cast<long>(written), dest.end(), [](uint8_t b) { return b == Guard; }))
        << "written beyond " << written;
    ExpectEverythingReturned(c.Name);
  }
}

// The source and destination as files: the file source stands behind the last piece read, and
// bytes behind the stream are never examined.
TEST_F(DecompressDataTest, FileToFilePositions) {
  const TBytes lead = {1, 2, 3, 4, 5, 6, 7};
  const TBytes trailing = NoiseContent(100, 5);
  const TBytes noiseStream = writer::ZlibCompress(Noise100k);
  struct TCase {
    const char* Name;
    const TBytes* Stream;
    const TBytes* Content;
    uint32_t Extra;  // bytes of SourceLeft beyond the stream
    uint32_t ExpectedPos;
  } cases[] = {
      {"limit is the stream", &Stream1000, &Text1000, 0, static_cast<uint32_t>(7 + Stream1000.size())},
      // The one piece holds the whole limit: all of it is read, none of it is looked at.
      {"limit reaches into what follows", &Stream1000, &Text1000, 100,
       static_cast<uint32_t>(7 + Stream1000.size() + 100)},
      // Pieces of 32,000 bytes; reading stops with the piece in which the stream ends.
      {"several pieces, limit beyond", &noiseStream, &Noise100k, 50000,
       static_cast<uint32_t>(7 + (noiseStream.size() + 31999) / 32000 * 32000)},
      {"several pieces, limit is the stream", &noiseStream, &Noise100k, 0,
       static_cast<uint32_t>(7 + noiseStream.size())},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    Fake.Files["src"] = Concat(Concat(lead, *c.Stream), Concat(trailing, NoiseContent(60000, 9)));
    TFileChannel src;
    OpenForRead(src, "src");
    SeekTo(src, 7);
    TTempProgram program;
    TFileChannel dst = Writer("dst", program);
    uint32_t adler = Untouched;
    EXPECT_TRUE(FileToFile(src, static_cast<uint32_t>(c.Stream->size()) + c.Extra, dst,
                           static_cast<uint32_t>(c.Content->size()), adler));
    EXPECT_EQ(adler, writer::Adler32(*c.Content));
    EXPECT_EQ(FilePosOf(src), c.ExpectedPos);
    EXPECT_EQ(Fake.Files["dst"], *c.Content);
    CloseChannel(src);
    CloseChannel(dst);
    Fake.RemoveTempProgram(program);
    ExpectEverythingReturned(c.Name);
  }
}

TEST_F(DecompressDataTest, FileFailures) {
  const uint32_t n = static_cast<uint32_t>(Stream1000.size());
  struct TCase {
    const char* Name;
    uint32_t SourceLeft;
    uint32_t DestLeft;
    size_t DiskCapacity;
    const char* FailOp;  // fails the first call of this operation with code 5, or nullptr
    std::string Expected;
    size_t DestBytes;
  } cases[] = {
      {"source file shorter than the limit", n + 40000, 1000, SIZE_MAX, nullptr,
       "EInOutError|Read beyond end of file", 0},
      {"destination medium full", n, 1000, 500, nullptr, "EInOutError|Disk full", 500},
      {"read refused", n, 1000, SIZE_MAX, "read", "EInOutError|File access denied", 0},
      {"write refused", n, 1000, SIZE_MAX, "write", "EInOutError|File access denied", 0},
      {"destination limit one byte short", n, 999, SIZE_MAX, nullptr, "False", 999},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TFakeHost fake;
    THostScope scope(fake);
    fake.Files["src"] = Stream1000;
    fake.DiskCapacity = c.DiskCapacity;
    TFileChannel src;
    OpenForRead(src, "src");
    TTempProgram program;
    TFileChannel dst = Writer("dst", program);
    if (c.FailOp != nullptr) fake.FailOn(c.FailOp, 1, IoFault(TIoCode::AccessDenied));
    uint32_t adler = Untouched;
    EXPECT_EQ(Outcome([&] { return FileToFile(src, c.SourceLeft, dst, c.DestLeft, adler) ? "True" : "False"; }),
              c.Expected);
    EXPECT_EQ(adler, Untouched);
    EXPECT_EQ(fake.Files["dst"], TBytes(Text1000.begin(), Text1000.begin() + c.DestBytes));
    EXPECT_EQ(AllocCount, 0);
    EXPECT_EQ(fake.LiveZlibBlocks, 0);
    EXPECT_EQ(fake.LiveBufferBlocks, 0);
    // The inflater never closes a file.
    EXPECT_EQ(fake.OpenHandles(), 2);
  }
}

// Each allocation of a successful call, made to fail in turn: the heap's two buffers and the
// list that records zlib's blocks, and each of zlib's own blocks.
TEST_F(DecompressDataTest, EveryAllocationFailingInTurn) {
  auto run = [&] {
    TBytes dest(100000);
    uint32_t adler = Untouched;
    std::string outcome = Outcome([&] {
      return MemoryToMemory(Stream100k, static_cast<uint32_t>(Stream100k.size()), dest.data(), 100000, adler) ? "True"
                                                                                                              : "False";
    });
    EXPECT_EQ(adler, outcome == "True" ? writer::Adler32(Text100k) : Untouched);
    return outcome;
  };
  ASSERT_EQ(run(), "True");
  const int globalCalls = Fake.ZlibCalls, heapCalls = Fake.BufferCalls;
  ASSERT_GE(globalCalls, 2);  // zlib's state and its window

  for (int nth = 1; nth <= globalCalls; ++nth) {
    SCOPED_TRACE("global allocation " + std::to_string(nth));
    Fake.ZlibCalls = 0;
    Fake.FailZlibCalls = {nth};
    EXPECT_EQ(run(), OutOfMemory);
    ExpectEverythingReturned("global");
  }
  Fake.FailZlibCalls.clear();

  int outOfMemory = 0;
  for (int nth = 1; nth <= heapCalls; ++nth) {
    SCOPED_TRACE("heap allocation " + std::to_string(nth));
    Fake.BufferCalls = 0;
    Fake.FailBufferCalls = {nth};
    std::string outcome = run();
    // Only shrinking the list may fail unnoticed: the block itself is already free by then.
    if (outcome == OutOfMemory) {
      ++outOfMemory;
    } else {
      EXPECT_EQ(outcome, "True");
    }
    ExpectEverythingReturned("heap");
  }
  // Both buffers and every growth of the list.
  EXPECT_EQ(outOfMemory, 2 + globalCalls);
}

TEST_F(DecompressDataTest, OutOfMemoryTwiceInARow) {
  // The first fails on zlib's state, the second on its window.
  Fake.FailZlibCalls = {1, 3};
  for (int round = 0; round < 2; ++round) {
    TBytes dest(100000);
    uint32_t adler = Untouched;
    EXPECT_EQ(Outcome([&] {
                return MemoryToMemory(Stream100k, static_cast<uint32_t>(Stream100k.size()), dest.data(), 100000, adler)
                           ? "True"
                           : "False";
              }),
              OutOfMemory)
        << "round " << round;
    EXPECT_EQ(adler, Untouched);
    ExpectEverythingReturned("round");
  }
}

// Real files: a stream in the middle of a file, inflated into a new one. The temporary program
// goes into the test's own folder.
TEST(DecompressDataOnThePlatform, RealFiles) {
  TTempDir dir;
  TTempProgramsIn programs(dir.Path());
  THostScope scope(PlatformHost(0, nullptr));
  const TBytes content = Concat(TextContent(2000000), NoiseContent(300000));
  const TBytes stream = writer::ZlibCompress(content);
  const TBytes lead = NoiseContent(1234, 11);
  writer::WriteFileBytes(dir.File("dist"), Concat(Concat(lead, stream), NoiseContent(5000, 12)));

  TFileChannel src;
  OpenForRead(src, TShortString(dir.File("dist")));
  SeekTo(src, static_cast<uint32_t>(lead.size()));
  TTempProgram program;
  TFileChannel dst = Writer("", program);
  uint32_t adler = Untouched;
  EXPECT_TRUE(FileToFile(src, static_cast<uint32_t>(stream.size()), dst, static_cast<uint32_t>(content.size()), adler));
  EXPECT_EQ(adler, writer::Adler32(content));
  EXPECT_EQ(FilePosOf(src), lead.size() + stream.size());
  CloseChannel(src);
  CloseChannel(dst);
  EXPECT_EQ(writer::ReadFileBytes(std::string(program.Path.view())), content);
  EXPECT_TRUE(Host().RemoveTempProgram(program));
  EXPECT_EQ(AllocCount, 0);
}

}  // namespace
