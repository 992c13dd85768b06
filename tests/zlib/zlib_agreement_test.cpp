// The stubs' zlib (zlib's own inflate sources, built as the stubs build them: third_party/zlib)
// against the system's zlib: on every stream, the same output bytes, the same result codes and
// the same stream state after every call, the way the loader drives inflate. The streams are
// those of the inflater's own tests, every zlib stream in the fuzz seeds, and those streams cut
// short at every length and with every byte changed.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "tests/inflate/inflate_fixtures.h"
#include "tests/zlib/inflate_trace.h"
#include "writer/zlib_stream.h"

using namespace fixtures;
using zlib_trace::TSetup;
using zlib_trace::TTrace;

namespace {

// Result codes, as zlib.h numbers them (the test sees neither zlib.h on purpose: each trace
// is compiled against its own).
constexpr int StreamEnd = 1, NeedDict = 2, DataErrorCode = -3, MemError = -4, BufError = -5;

// The loader's way (32,000-byte buffers), small pieces that cut every structure of the stream,
// and zlib's first and second allocation refused (its state, its window).
const TSetup LoaderPieces{32000, 32000, 0};
const TSetup SmallPieces{7, 13, 0};
const TSetup FirstAllocationFails{32000, 32000, 1};
const TSetup SecondAllocationFails{32000, 32000, 2};

std::string Describe(const TTrace& t) {
  std::string s = "init " + std::to_string(t.InitCode) + ", " + std::to_string(t.Calls.size()) + " calls";
  if (!t.Calls.empty()) {
    const auto& c = t.Calls.back();
    s += ", last " + std::to_string(c.Code) + " in " + std::to_string(c.TotalIn) + " out " +
         std::to_string(c.TotalOut) + " adler " + std::to_string(c.Adler) + " msg " + c.Msg;
  }
  return s + ", end " + std::to_string(t.EndCode) + ", " + std::to_string(t.Output.size()) + " bytes out";
}

// Both zlibs on one stream; true when they agree (a failure names the case). Returns the
// system's trace through Trace.
bool Agree(const std::string& name, const TBytes& stream, const TSetup& setup, TTrace* trace = nullptr) {
  TTrace system = zlib_trace::TraceSystemZlib(stream.data(), stream.size(), setup);
  TTrace stub = zlib_trace::TraceStubZlib(stream.data(), stream.size(), setup);
  if (trace != nullptr) *trace = system;
  if (system == stub) return true;
  ADD_FAILURE() << name << " (pieces " << setup.InPiece << "/" << setup.OutPiece << ", failing allocation "
                << setup.FailAllocation << ")\n  system: " << Describe(system) << "\n  stubs':  " << Describe(stub);
  return false;
}

TBytes Patched(TBytes b, size_t at, uint8_t value) {
  b.at(at) = value;
  return b;
}

TBytes ZlibHeader(int windowBits, int method) {
  auto cmf = static_cast<uint8_t>(((windowBits - 8) << 4) | method);
  return {cmf, static_cast<uint8_t>(31 - (cmf * 256) % 31)};
}

// Where a zlib header could start: deflate, a window of at most 32 KB, the check bits right.
bool LooksLikeZlibHeader(const TBytes& b, size_t at) {
  return at + 1 < b.size() && (b[at] & 0x0F) == 8 && (b[at] >> 4) <= 7 && (b[at] * 256 + b[at + 1]) % 31 == 0;
}

std::vector<std::pair<std::string, TBytes>> FuzzSeeds() {
  std::vector<std::pair<std::string, TBytes>> seeds;
  for (const auto& target : std::filesystem::directory_iterator(LOADER_FUZZ_CORPUS_DIR)) {
    for (const auto& file : std::filesystem::directory_iterator(target.path())) {
      std::ifstream in(file.path(), std::ios::binary);
      seeds.emplace_back(target.path().filename().string() + "/" + file.path().filename().string(),
                         TBytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()));
    }
  }
  return seeds;
}

// The zlib streams in the seeds: every place a header could start, to the end of its file.
// Those the system's zlib inflates to their end are kept, cut behind their trailer.
struct TSeedStreams {
  std::vector<std::pair<std::string, TBytes>> Whole;
  size_t Places = 0;
};

TSeedStreams SeedStreams() {
  TSeedStreams found;
  for (const auto& [name, bytes] : FuzzSeeds()) {
    for (size_t at = 0; at < bytes.size(); ++at) {
      if (!LooksLikeZlibHeader(bytes, at)) continue;
      ++found.Places;
      TBytes rest(bytes.begin() + static_cast<long>(at), bytes.end());
      std::string where = name + " at " + std::to_string(at);
      TTrace trace;
      Agree(where, rest, LoaderPieces, &trace);
      Agree(where, rest, SmallPieces);
      if (zlib_trace::LastCode(trace) == StreamEnd) {
        rest.resize(trace.Calls.back().TotalIn);
        found.Whole.emplace_back(where, rest);
      }
    }
  }
  return found;
}

}  // namespace

TEST(StubZlib, AgreesWithTheSystemsOnTheInflatersStreams) {
  const TBytes text1000 = TextContent(1000);
  const TBytes stream1000 = writer::ZlibCompress(text1000);
  const TBytes stream100k = writer::ZlibCompress(TextContent(100000));
  std::vector<std::pair<std::string, TBytes>> streams = {
      {"empty source", {}},
      {"header only", TBytes(stream1000.begin(), stream1000.begin() + 2)},
      {"trailer cut", TBytes(stream1000.begin(), stream1000.end() - 1)},
      {"cut in the deflate data", TBytes(stream100k.begin(), stream100k.begin() + static_cast<long>(stream100k.size() / 2))},
      {"bytes behind the stream", Concat(stream1000, NoiseContent(300, 3))},
      {"preset dictionary", DictionaryStream(text1000, "install setup program")},
      {"header check bits wrong", Patched(stream1000, 1, stream1000[1] ^ 1)},
      {"method not deflate", Concat(ZlibHeader(15, 7), TBytes(stream1000.begin() + 2, stream1000.end()))},
      {"window larger than 32 KB", Concat(ZlibHeader(16, 8), TBytes(stream1000.begin() + 2, stream1000.end()))},
      {"no such block type", Concat(ZlibHeader(15, 8), TBytes{0x07, 0, 0, 0, 0, 0})},
      {"trailer wrong", Patched(stream1000, stream1000.size() - 1, stream1000.back() ^ 0x40)},
      {"trailer wrong after many passes", Patched(stream100k, stream100k.size() - 1, stream100k.back() ^ 0x40)},
  };
  // Contents of every kind, across the 32,000-byte buffers' edges, at every kind of level.
  for (size_t size : {0u, 1u, 31999u, 32000u, 32001u, 300000u}) {
    for (int level : {0, 1, 6, 9}) {
      const std::string at = std::to_string(size) + " bytes at level " + std::to_string(level);
      streams.push_back({"text of " + at, writer::ZlibCompress(TextContent(size), level)});
      streams.push_back({"noise of " + at, writer::ZlibCompress(NoiseContent(size), level)});
      streams.push_back({"repeats of " + at, writer::ZlibCompress(RepeatContent(size), level)});
    }
  }

  std::set<int> codes;
  for (const auto& [name, stream] : streams) {
    for (const TSetup& setup : {LoaderPieces, SmallPieces, FirstAllocationFails, SecondAllocationFails}) {
      TTrace trace;
      Agree(name, stream, setup, &trace);
      codes.insert(zlib_trace::LastCode(trace));
    }
  }
  // The comparison met every outcome the loader tells apart.
  EXPECT_EQ(codes, (std::set<int>{StreamEnd, NeedDict, DataErrorCode, MemError, BufError}));
}

TEST(StubZlib, AgreesWithTheSystemsOnTheFuzzSeedsAndTheirDamage) {
  TSeedStreams seeds = SeedStreams();
  // The seeds are distribution files: a setup program and data blocks each, compressed.
  EXPECT_GE(seeds.Whole.size(), 40u);
  EXPECT_GT(seeds.Places, seeds.Whole.size());

  std::set<int> codes;
  for (const auto& [where, stream] : seeds.Whole) {
    for (size_t n = 0; n < stream.size(); ++n) {
      TTrace trace;
      Agree(where + " cut to " + std::to_string(n), TBytes(stream.begin(), stream.begin() + static_cast<long>(n)),
            LoaderPieces, &trace);
      codes.insert(zlib_trace::LastCode(trace));
      for (uint8_t flip : {static_cast<uint8_t>(1u << (n % 8)), uint8_t{0xFF}}) {
        Agree(where + " byte " + std::to_string(n) + " ^ " + std::to_string(flip),
              Patched(stream, n, static_cast<uint8_t>(stream[n] ^ flip)), LoaderPieces, &trace);
        codes.insert(zlib_trace::LastCode(trace));
      }
    }
  }
  EXPECT_TRUE(codes.count(StreamEnd) && codes.count(DataErrorCode) && codes.count(BufError));
}
