#include "bench/corpus.h"

#include <cmath>
#include <string>
#include <vector>

#include "payload/format.h"

namespace bench {

namespace {

// splitmix64: small, fast, and the same everywhere.
class TRandom {
 public:
  explicit TRandom(uint64_t seed) : State(seed) {}
  uint64_t Next() {
    uint64_t z = (State += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  }
  uint32_t Below(uint32_t n) { return static_cast<uint32_t>(((Next() >> 32) * n) >> 32); }
  double Unit() { return static_cast<double>(Next() >> 11) * (1.0 / 9007199254740992.0); }
  // Small indices far more often than large ones, as word and register use go.
  uint32_t Skewed(uint32_t n) {
    auto i = static_cast<uint32_t>(std::pow(static_cast<double>(n) + 1, Unit())) - 1;
    return i < n ? i : n - 1;
  }

 private:
  uint64_t State;
};

constexpr uint32_t ImageBase = 0x00400000;
constexpr uint32_t DataBase = 0x00600000;
constexpr uint32_t ImportBase = 0x00680000;

class TGenerator {
 public:
  TGenerator() : R(0x5E7F00D) { MakeVocabulary(); }

  // Appends one segment of 16 to 128 KiB of one kind to Out.
  void Segment(std::vector<uint8_t>& out) {
    Out = &out;
    const size_t target = out.size() + 16384 + R.Below(7) * 16384;
    const uint32_t kind = R.Below(100);
    while (out.size() < target) {
      if (kind < 38) {
        Function();
      } else if (kind < 74) {
        Paragraph();
      } else if (kind < 86) {
        WideStrings();
      } else if (kind < 97) {
        Table();
      } else {
        Packed();
      }
    }
  }

 private:
  void Byte(uint32_t b) { Out->push_back(static_cast<uint8_t>(b)); }
  void Bytes(std::initializer_list<uint8_t> bs) { Out->insert(Out->end(), bs); }
  void Le16(uint32_t v) { AppendLE16(*Out, static_cast<uint16_t>(v)); }
  void Le32(uint32_t v) { AppendLE32(*Out, v); }
  uint32_t Here() const { return ImageBase + static_cast<uint32_t>(Base + Out->size()); }

  // x86-64-like code: prologues, moves through the frame, calls to earlier functions,
  // references into data and imports, short branches, epilogues, int3 padding.
  void Function() {
    while (Out->size() % 16 != 0) Byte(0xCC);
    Functions.push_back(Here());
    switch (R.Below(3)) {
      case 0: Bytes({0x55, 0x48, 0x89, 0xE5, 0x48, 0x83, 0xEC}), Byte(8 * (1 + R.Below(12))); break;
      case 1: Bytes({0x53, 0x41, 0x54, 0x41, 0x55, 0x48, 0x83, 0xEC, 0x28}); break;
      default: Bytes({0x48, 0x89, 0x5C, 0x24, 0x08, 0x57, 0x48, 0x83, 0xEC, 0x20}); break;
    }
    const uint32_t n = 4 + R.Skewed(80);
    for (uint32_t i = 0; i < n; ++i) Instruction();
    switch (R.Below(3)) {
      case 0: Bytes({0x48, 0x83, 0xC4}), Byte(8 * (1 + R.Below(12))), Bytes({0x5D, 0xC3}); break;
      case 1: Bytes({0xC9, 0xC3}); break;
      default: Bytes({0x5B, 0xC3}); break;
    }
  }

  // Code repeats itself: most instructions are one of the idioms seen a moment ago.
  void Instruction() {
    if (!Recent.empty() && R.Below(100) < 60) {
      const std::vector<uint8_t>& idiom = Recent[R.Skewed(static_cast<uint32_t>(Recent.size()))];
      Out->insert(Out->end(), idiom.begin(), idiom.end());
      return;
    }
    const size_t start = Out->size();
    NewInstruction();
    Recent.insert(Recent.begin(), std::vector<uint8_t>(Out->begin() + static_cast<long>(start), Out->end()));
    if (Recent.size() > 48) Recent.pop_back();
  }

  void NewInstruction() {
    const uint32_t reg = R.Skewed(8), reg2 = R.Skewed(8);
    switch (R.Skewed(16)) {
      case 0: Bytes({0x48, 0x8B}), Byte(0x45 | reg << 3), Byte(0x100 - 8 * (1 + R.Skewed(24))); break;
      case 1: Bytes({0x48, 0x89}), Byte(0x45 | reg << 3), Byte(0x100 - 8 * (1 + R.Skewed(24))); break;
      case 2: Bytes({0x48, 0x89}), Byte(0xC0 | reg << 3 | reg2); break;
      case 3: {
        // A call to an earlier function, nearby ones more often.
        uint32_t target = Functions[Functions.size() - 1 - R.Skewed(static_cast<uint32_t>(Functions.size()))];
        Byte(0xE8), Le32(target - (Here() + 4));
        break;
      }
      case 4: Bytes({0x85, 0xC0}), Byte(0x74 + R.Below(4)), Byte(2 + R.Skewed(100)); break;
      case 5: Bytes({0x48, 0x8D}), Byte(0x05 | reg << 3), Le32(DataBase + 8 * R.Skewed(4096) - (Here() + 4)); break;
      case 6: Byte(0xB8 + reg), Le32(R.Below(4) == 0 ? R.Next() & 0xFFFF : R.Skewed(256)); break;
      case 7: Bytes({0x48, 0x83}), Byte(0xF8 + reg), Byte(R.Skewed(64)); break;
      case 8: Byte(0x31), Byte(0xC0 | reg << 3 | reg); break;
      case 9: Byte(0x8B), Byte(0x40 | reg << 3 | reg2), Byte(4 * R.Skewed(32)); break;
      case 10: Bytes({0xFF, 0x15}), Le32(ImportBase + 8 * R.Skewed(300) - (Here() + 4)); break;
      case 11: Bytes({0x48, 0x83}), Byte((R.Below(2) ? 0xC0 : 0xE8) + reg), Byte(8 * R.Skewed(16)); break;
      case 12: Bytes({0x0F, 0xB6}), Byte(0x40 | reg << 3 | reg2), Byte(R.Skewed(64)); break;
      case 13: Byte(0xE9), Le32(16 + R.Skewed(2000)); break;
      case 14: Bytes({0x0F, 0x1F, 0x44, 0x00, 0x00}); break;
      default: Bytes({0x48, 0x8B}), Byte(0x80 | reg << 3 | reg2), Le32(8 * R.Skewed(512)); break;
    }
  }

  void MakeVocabulary() {
    static const char* const common[] = {"the", "of",   "to",      "and",   "a",      "in",    "is",     "file",
                                         "you", "that", "for",     "setup", "not",    "be",    "on",     "program",
                                         "with", "this", "install", "are",  "folder", "can",   "Windows", "disk"};
    static const char* const syllables[] = {"in", "ter", "con", "ver", "sion", "pro", "gram", "da",  "ta",
                                            "re", "de",  "com", "ple", "tion", "ma",  "ni",   "fest", "ex",
                                            "ec", "ut",  "able", "dir", "ec",  "tor", "y",    "sys",  "tem",
                                            "reg", "is", "try", "net", "work", "un",  "load", "ing",  "ed"};
    for (const char* w : common) Words.emplace_back(w);
    while (Words.size() < 3000) {
      std::string w;
      const uint32_t parts = 1 + R.Skewed(4);
      for (uint32_t i = 0; i < parts; ++i) w += syllables[R.Below(sizeof syllables / sizeof *syllables)];
      Words.push_back(w);
    }
  }

  // Messages and headings come back again and again.
  std::string Sentence() {
    if (!RecentSentences.empty() && R.Below(100) < 20)
      return RecentSentences[R.Skewed(static_cast<uint32_t>(RecentSentences.size()))];
    std::string s = NewSentence();
    RecentSentences.insert(RecentSentences.begin(), s);
    if (RecentSentences.size() > 64) RecentSentences.pop_back();
    return s;
  }

  std::string NewSentence() {
    std::string s;
    const uint32_t n = 3 + R.Below(18);
    for (uint32_t i = 0; i < n; ++i) {
      std::string w = Words[R.Skewed(static_cast<uint32_t>(Words.size()))];
      if (i == 0 && w[0] >= 'a' && w[0] <= 'z') w[0] = static_cast<char>(w[0] - 'a' + 'A');
      if (i > 0) s += R.Below(12) == 0 ? ", " : " ";
      if (R.Below(40) == 0) w = std::to_string(R.Skewed(100000));
      s += w;
    }
    s += R.Below(8) == 0 ? "?" : ".";
    return s;
  }

  // Help texts, licence agreements, scripts: lines of sentences.
  void Paragraph() {
    const uint32_t n = 1 + R.Below(8);
    for (uint32_t i = 0; i < n; ++i) {
      std::string s = Sentence();
      Out->insert(Out->end(), s.begin(), s.end());
      Byte(' ');
    }
    Bytes({'\r', '\n'});
    if (R.Below(4) == 0) Bytes({'\r', '\n'});
  }

  // A string table: 16-bit lengths and UTF-16LE text.
  void WideStrings() {
    std::string s = Sentence();
    if (s.size() > 60) s.resize(60);
    Le16(static_cast<uint32_t>(s.size()));
    for (char c : s) Byte(static_cast<uint8_t>(c)), Byte(0);
  }

  // Relocations, pointer arrays and small records.
  void Table() {
    const uint32_t n = 16 + R.Below(240);
    switch (R.Below(4)) {
      case 0:
      case 3: {
        uint32_t v = Here() & ~0xFFFu;
        for (uint32_t i = 0; i < n; ++i) Le32(v += 4 * (1 + R.Skewed(12)));
        break;
      }
      case 1: {
        // A table of entry points, mostly in the order of the code.
        const uint32_t count = static_cast<uint32_t>(Functions.size());
        uint32_t at = R.Below(count);
        for (uint32_t i = 0; i < n; ++i) Le32(Functions[(at += R.Skewed(3)) % count]);
        break;
      }
      case 2: {
        uint32_t offset = R.Below(1 << 20);
        for (uint32_t i = 0; i < n; ++i) {
          Le32(NextId++), Le16(1u << R.Skewed(16)), Le16(R.Skewed(64)), Le32(offset += 16 * R.Skewed(512));
        }
        break;
      }
    }
  }

  // Already-compressed resources (bitmaps, archives) that deflate cannot shrink.
  void Packed() {
    const uint32_t n = 256 + R.Below(3840);
    for (uint32_t i = 0; i < n; i += 8) {
      uint64_t v = R.Next();
      for (int k = 0; k < 8; ++k) Byte(static_cast<uint32_t>(v >> (8 * k)));
    }
  }

 public:
  uint64_t Base = 0;  // bytes emitted before Out's first

 private:
  TRandom R;
  std::vector<uint8_t>* Out = nullptr;
  std::vector<std::string> Words;
  std::vector<uint32_t> Functions{ImageBase};
  std::vector<std::vector<uint8_t>> Recent;
  std::vector<std::string> RecentSentences;
  uint32_t NextId = 1;
};

}  // namespace

void GenerateCorpus(uint64_t Size, const std::function<void(const uint8_t*, size_t)>& Sink) {
  TGenerator g;
  std::vector<uint8_t> piece;
  uint64_t left = Size;
  while (left > 0) {
    piece.clear();
    g.Segment(piece);
    size_t n = piece.size() < left ? piece.size() : static_cast<size_t>(left);
    Sink(piece.data(), n);
    g.Base += n;
    left -= n;
  }
}

}  // namespace bench
