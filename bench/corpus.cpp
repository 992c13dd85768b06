#include "bench/corpus.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <system_error>

namespace bench {

namespace {

namespace fs = std::filesystem;

constexpr size_t HeadSize = 4096;
constexpr size_t PieceSize = 1 << 20;
constexpr double BinaryShare = 0.6;

uint64_t Fnv1a(const std::string& s) {
  uint64_t h = 0xCBF29CE484222325ull;
  for (unsigned char c : s) h = (h ^ c) * 0x100000001B3ull;
  return h;
}

enum class TKind { Binary, Text, Other };

TKind KindOf(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  char head[HeadSize];
  in.read(head, sizeof head);
  const auto n = static_cast<size_t>(in.gcount());
  if (n >= 4 && head[0] == 0x7F && head[1] == 'E' && head[2] == 'L' && head[3] == 'F') return TKind::Binary;
  if (n == 0) return TKind::Other;
  size_t printable = 0;
  for (size_t i = 0; i < n; ++i) {
    const auto c = static_cast<unsigned char>(head[i]);
    if (c == 0) return TKind::Other;
    if ((c >= 32 && c < 127) || c == '\t' || c == '\n' || c == '\r') ++printable;
  }
  return printable * 100 >= n * 95 ? TKind::Text : TKind::Other;
}

void SortByHash(std::vector<std::string>& paths) {
  std::sort(paths.begin(), paths.end(), [](const std::string& a, const std::string& b) {
    const uint64_t ha = Fnv1a(a), hb = Fnv1a(b);
    return ha != hb ? ha < hb : a < b;
  });
}

// One of the two lists, read file after file, from the start again once it has run out.
class TStream {
 public:
  TStream(const std::vector<std::string>& paths, const std::function<void(const std::string&)>& used)
      : Paths(paths), Used(used) {}

  // The next piece of at most PieceSize bytes, from the current file or the next one that
  // can be read.
  const std::vector<uint8_t>& Piece() {
    for (size_t tried = 0; !In.is_open() || In.peek() == std::char_traits<char>::eof(); ++tried) {
      if (tried > Paths.size()) throw std::runtime_error("no file of the corpus can be read");
      In.close();
      In.clear();
      const std::string& path = Paths[Next];
      Next = (Next + 1) % Paths.size();
      In.open(path, std::ios::binary);
      if (In.is_open()) Used(path);
    }
    Buffer.resize(PieceSize);
    In.read(reinterpret_cast<char*>(Buffer.data()), static_cast<std::streamsize>(Buffer.size()));
    Buffer.resize(static_cast<size_t>(In.gcount()));
    return Buffer;
  }

 private:
  const std::vector<std::string>& Paths;
  const std::function<void(const std::string&)>& Used;
  size_t Next = 0;
  std::ifstream In;
  std::vector<uint8_t> Buffer;
};

}  // namespace

TCorpusSources FindCorpusSources(const std::vector<std::string>& Roots) {
  TCorpusSources sources;
  for (const std::string& root : Roots) {
    std::error_code ec;
    for (fs::recursive_directory_iterator it(root, fs::directory_options::skip_permission_denied, ec), end;
         !ec && it != end; it.increment(ec)) {
      if (!it->is_regular_file(ec) || it->is_symlink(ec)) continue;
      const std::string path = it->path().string();
      switch (KindOf(path)) {
        case TKind::Binary: sources.Binaries.push_back(path); break;
        case TKind::Text: sources.Texts.push_back(path); break;
        case TKind::Other: break;
      }
    }
  }
  SortByHash(sources.Binaries);
  SortByHash(sources.Texts);
  return sources;
}

void ConcatenateCorpus(const TCorpusSources& Sources, uint64_t Size,
                       const std::function<void(const uint8_t*, size_t)>& Sink,
                       const std::function<void(const std::string&)>& Used) {
  if (Sources.Binaries.empty() || Sources.Texts.empty()) throw std::runtime_error("no binaries or no text found");
  TStream binaries(Sources.Binaries, Used), texts(Sources.Texts, Used);
  uint64_t fromBinaries = 0, given = 0;
  while (given < Size) {
    const bool binary = static_cast<double>(fromBinaries) <= BinaryShare * static_cast<double>(given);
    const std::vector<uint8_t>& piece = (binary ? binaries : texts).Piece();
    const size_t n = static_cast<size_t>(std::min<uint64_t>(piece.size(), Size - given));
    Sink(piece.data(), n);
    given += n;
    if (binary) fromBinaries += n;
  }
}

}  // namespace bench
