// bench-tree-streams DIR LEVEL ROUNDS WORK: the files of the tree DIR compressed two ways at
// the zlib level LEVEL, as one stream over all of them back to back (what `distpack build
// --files` writes) and as one stream per file, and each way installed into a new folder under
// WORK: the files inflated in turn and written under their names (the folders made first),
// ROUNDS times, the two ways interleaved, the removal of each install outside the timing.
// Prints the sizes, the time to compress, and the median and lowest install times. Regular
// files and folders only; names in byte order, depth first, as distpack lists them.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "zlib.h"

namespace {

using TBytes = std::vector<uint8_t>;

struct TFile {
  std::string Path;  // relative
  TBytes Data;
};

struct TTree {
  std::vector<std::string> Folders;  // relative, each before what lies in it
  std::vector<TFile> Files;
};

[[noreturn]] void Fail(const std::string& what) {
  std::perror(what.c_str());
  std::exit(1);
}

TBytes ReadWhole(const std::string& path) {
  TBytes data;
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) Fail(path);
  uint8_t buffer[65536];
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0) Fail(path);
    if (n == 0) break;
    data.insert(data.end(), buffer, buffer + n);
  }
  ::close(fd);
  return data;
}

void Walk(const std::string& root, const std::string& rel, TTree& tree) {
  const std::string dir = rel.empty() ? root : root + "/" + rel;
  DIR* d = ::opendir(dir.c_str());
  if (d == nullptr) Fail(dir);
  std::vector<std::string> names;
  while (const dirent* e = ::readdir(d))
    if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0) names.emplace_back(e->d_name);
  ::closedir(d);
  std::sort(names.begin(), names.end());
  for (const std::string& name : names) {
    const std::string path = rel.empty() ? name : rel + "/" + name;
    struct stat st;
    if (::lstat((root + "/" + path).c_str(), &st) != 0) Fail(path);
    if (S_ISDIR(st.st_mode)) {
      tree.Folders.push_back(path);
      Walk(root, path, tree);
    } else if (S_ISREG(st.st_mode)) {
      tree.Files.push_back({path, ReadWhole(root + "/" + path)});
    }
  }
}

// One zlib stream of what Feed hands over, piece by piece.
TBytes Deflate(int level, const std::function<void(const std::function<void(const TBytes&)>&)>& feed) {
  z_stream s;
  std::memset(&s, 0, sizeof s);
  if (deflateInit(&s, level) != Z_OK) throw std::runtime_error("deflateInit");
  TBytes out;
  uint8_t buffer[65536];
  auto pump = [&](int flush) {
    int code;
    do {
      s.next_out = buffer;
      s.avail_out = sizeof buffer;
      code = deflate(&s, flush);
      out.insert(out.end(), buffer, buffer + (sizeof buffer - s.avail_out));
    } while (s.avail_out == 0 || (flush == Z_FINISH && code != Z_STREAM_END));
  };
  feed([&](const TBytes& piece) {
    s.next_in = const_cast<Bytef*>(piece.data());
    s.avail_in = static_cast<uInt>(piece.size());
    pump(Z_NO_FLUSH);
  });
  s.next_in = nullptr;
  s.avail_in = 0;
  pump(Z_FINISH);
  deflateEnd(&s);
  return out;
}

// Inflates from In as a stream reader would, a 64 KiB output buffer at a time.
class TInflater {
 public:
  explicit TInflater(const TBytes& in) {
    std::memset(&S, 0, sizeof S);
    if (inflateInit(&S) != Z_OK) throw std::runtime_error("inflateInit");
    S.next_in = const_cast<Bytef*>(in.data());
    S.avail_in = static_cast<uInt>(in.size());
  }
  ~TInflater() { inflateEnd(&S); }
  // Exactly Count bytes into Out.
  void Read(uint8_t* out, size_t count) {
    S.next_out = out;
    S.avail_out = static_cast<uInt>(count);
    while (S.avail_out > 0) {
      const int code = inflate(&S, Z_NO_FLUSH);
      if (code != Z_OK && !(code == Z_STREAM_END && S.avail_out == 0)) throw std::runtime_error("inflate");
    }
  }
  void End() {
    uint8_t more;
    S.next_out = &more;
    S.avail_out = 1;
    if (inflate(&S, Z_NO_FLUSH) != Z_STREAM_END) throw std::runtime_error("the stream does not end");
  }

 private:
  z_stream S;
};

// Makes the folders, then each file under Target: Begin(i), Take (which fills its bytes) for
// each piece, End(i).
double Install(const std::string& target, const TTree& tree, const std::function<void(size_t)>& begin,
               const std::function<void(uint8_t*, size_t)>& take, const std::function<void(size_t)>& end) {
  const auto start = std::chrono::steady_clock::now();
  if (::mkdir(target.c_str(), 0755) != 0) Fail(target);
  for (const std::string& f : tree.Folders)
    if (::mkdir((target + "/" + f).c_str(), 0755) != 0) Fail(f);
  std::vector<uint8_t> chunk(64 * 1024);
  for (size_t i = 0; i < tree.Files.size(); ++i) {
    const TFile& f = tree.Files[i];
    const int fd = ::open((target + "/" + f.Path).c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0) Fail(f.Path);
    begin(i);
    for (size_t left = f.Data.size(); left > 0;) {
      const size_t n = std::min(left, chunk.size());
      take(chunk.data(), n);
      if (::write(fd, chunk.data(), n) != static_cast<ssize_t>(n)) Fail(f.Path);
      left -= n;
    }
    end(i);
    if (::close(fd) != 0) Fail(f.Path);
  }
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void Check(const std::string& target, const TTree& tree) {
  for (const TFile& f : tree.Files)
    if (ReadWhole(target + "/" + f.Path) != f.Data) throw std::runtime_error("installed wrong: " + f.Path);
}

void Remove(const std::string& target) {
  if (std::system(("rm -rf '" + target + "'").c_str()) != 0) Fail("rm " + target);
}

double Seconds(const std::function<void()>& run) {
  const auto start = std::chrono::steady_clock::now();
  run();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 5) {
    std::fprintf(stderr, "usage: bench-tree-streams DIR LEVEL ROUNDS WORK\n");
    return 2;
  }
  const std::string root = argv[1], work = argv[4];
  const int level = std::atoi(argv[2]), rounds = std::atoi(argv[3]);
  TTree tree;
  Walk(root, "", tree);
  size_t bytes = 0;
  for (const TFile& f : tree.Files) bytes += f.Data.size();

  TBytes solid;
  std::vector<TBytes> each;
  const double solidPack = Seconds([&] {
    solid = Deflate(level, [&](const auto& put) {
      for (const TFile& f : tree.Files) put(f.Data);
    });
  });
  const double eachPack = Seconds([&] {
    for (const TFile& f : tree.Files) each.push_back(Deflate(level, [&](const auto& put) { put(f.Data); }));
  });
  size_t eachSize = 0;
  for (const TBytes& s : each) eachSize += s.size();

  std::vector<double> solidTimes, eachTimes;
  const std::string target = work + "/streams-install";
  Remove(target);
  for (int round = 0; round < rounds; ++round) {
    for (int way = 0; way < 2; ++way) {
      // The order alternates from round to round.
      const bool solidNow = (way == 0) == (round % 2 == 0);
      double t;
      if (solidNow) {
        std::unique_ptr<TInflater> in;
        t = Install(
            target, tree, [&](size_t i) { if (i == 0) in = std::make_unique<TInflater>(solid); },
            [&](uint8_t* out, size_t n) { in->Read(out, n); },
            [&](size_t i) { if (i + 1 == tree.Files.size()) in->End(); });
        solidTimes.push_back(t);
      } else {
        std::unique_ptr<TInflater> in;
        t = Install(
            target, tree, [&](size_t i) { in = std::make_unique<TInflater>(each[i]); },
            [&](uint8_t* out, size_t n) { in->Read(out, n); }, [&](size_t) { in->End(); });
        eachTimes.push_back(t);
      }
      if (round == 0) Check(target, tree);
      Remove(target);
    }
  }
  std::sort(solidTimes.begin(), solidTimes.end());
  std::sort(eachTimes.begin(), eachTimes.end());
  std::printf("%zu files, %zu folders, %zu bytes; zlib level %d, %d rounds\n", tree.Files.size(), tree.Folders.size(),
              bytes, level, rounds);
  std::printf("%-22s %12s %12s %14s %14s\n", "", "bytes", "pack s", "install med s", "install min s");
  std::printf("%-22s %12zu %12.3f %14.3f %14.3f\n", "one stream (solid)", solid.size(), solidPack,
              solidTimes[solidTimes.size() / 2], solidTimes.front());
  std::printf("%-22s %12zu %12.3f %14.3f %14.3f\n", "one stream per file", eachSize, eachPack,
              eachTimes[eachTimes.size() / 2], eachTimes.front());
  return 0;
}
