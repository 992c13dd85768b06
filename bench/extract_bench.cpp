// extract-bench: the extraction benchmark's one program. Run by bench/run.sh; see
// bench/README.md.
//
//   extract-bench program SIZE EXE OUT        a setup program: EXE's bytes, then the corpus up to
//                                             SIZE; OUT.sources lists the files it took
//   extract-bench compress IN OUT [gzip]      IN as one zlib stream (or gzip file) at level 9
//   extract-bench dist STUB PROGRAM STREAM OUT   a distribution file, prompt switched off
//   extract-bench writes STREAM ROUNDS DIR    the write paths alone: the inflater's pieces from
//                                             memory into a new file in DIR
//   extract-bench inflate STREAM ROUNDS DIR   DecompressData file to file with each write path,
//                                             against the bare loops, in this process
//   extract-bench side BENCH WORK TMP MIB:ROUNDS...   the whole loader run and its peers, each a
//                                             process, interleaved
//   extract-bench start BENCH DIST NOOP TMP ROUNDS   the loader's start: it and its no-op
//                                             program NOOP against NOOP alone
//   extract-bench once ours|bare STREAM DIR   one side alone, for a profiler
#include <errno.h>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <iterator>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "bench/bare_loop.h"
#include "bench/corpus.h"
#include "bench/measured_run.h"
#include "bench/write_paths.h"
#include "host/file_services.h"
#include "host/posix/posix_host.h"
#include "inflate/inflate_stream.h"
#include "loader/fault_text.h"
#include "payload/format.h"
#include "platform/posix_fd.h"
#include "runtime/exceptions.h"
#include "runtime/write_sink.h"
#include "writer/dist_writer.h"
#include "zlib.h"

namespace {

using TClock = std::chrono::steady_clock;
using bench::TMeasuredRun;

[[noreturn]] void Fail(const std::string& what) { throw std::runtime_error(what); }

// A file opened for the benchmark, closed when it goes.
TFd OpenOrFail(const std::string& path, int flags) {
  TFd fd(::open(path.c_str(), flags | O_CLOEXEC, 0600));
  if (!fd.IsOpen()) Fail("cannot open " + path + ": " + std::strerror(errno));
  return fd;
}

void WriteAll(int fd, const uint8_t* p, size_t n) {
  if (int err = WriteWhole(fd, p, n); err != 0) Fail(std::string("write failed: ") + std::strerror(err));
}

size_t ReadSome(int fd, uint8_t* p, size_t n) {
  for (;;) {
    ssize_t r = ::read(fd, p, n);
    if (r < 0 && errno == EINTR) continue;
    if (r < 0) Fail(std::string("read failed: ") + std::strerror(errno));
    return static_cast<size_t>(r);
  }
}

uint64_t FileSize(const std::string& path) {
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) Fail("cannot stat " + path);
  return static_cast<uint64_t>(st.st_size);
}

bool Exists(const std::string& path) { return ::access(path.c_str(), F_OK) == 0; }

// Whether two files hold the same bytes.
bool SameContent(const std::string& a, const std::string& b) {
  if (FileSize(a) != FileSize(b)) return false;
  TFd fa = OpenOrFail(a, O_RDONLY), fb = OpenOrFail(b, O_RDONLY);
  std::vector<uint8_t> ba(1 << 20), bb(1 << 20);
  for (;;) {
    size_t na = ReadSome(fa.Get(), ba.data(), ba.size()), nb = 0;
    while (nb < na) {
      size_t got = ReadSome(fb.Get(), bb.data() + nb, na - nb);
      if (got == 0) return false;
      nb += got;
    }
    if (na == 0) return ReadSome(fb.Get(), bb.data(), 1) == 0;
    if (std::memcmp(ba.data(), bb.data(), na) != 0) return false;
  }
}

double Seconds(TClock::time_point since) { return std::chrono::duration<double>(TClock::now() - since).count(); }

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  size_t n = v.size();
  return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

std::string Join(const std::vector<double>& v) {
  std::string s;
  char buf[32];
  for (double x : v) std::snprintf(buf, sizeof buf, " %.4f", x), s += buf;
  return s;
}

constexpr size_t BareChunk = 256 * 1024;

// The bare loop in this process: Length bytes at Offset of Source into a new file Dest.
// Returns the Adler-32 of the output.
uint32_t BareInflateFile(const std::string& source, uint64_t offset, uint64_t length, const std::string& dest,
                         size_t chunk = BareChunk, uint64_t* produced = nullptr) {
  TFd src = OpenOrFail(source, O_RDONLY);
  TFd dst = OpenOrFail(dest, O_WRONLY | O_CREAT | O_TRUNC);
  if (::lseek(src.Get(), static_cast<off_t>(offset), SEEK_SET) < 0) Fail("seek failed");
  uint32_t adler = 0;
  uint64_t total = 0;
  if (const char* failure = BareInflate(src.Get(), length, dst.Get(), chunk, &adler, &total)) Fail(failure);
  if (!dst.Close()) Fail("close failed");
  if (produced != nullptr) *produced = total;
  return adler;
}

// DecompressData as the loader uses it, on the host: the payload reader at the stream, a new
// file behind through a write sink.
uint32_t LoaderInflate(bench::TWritePathHost& host, const std::string& source, uint32_t offset, uint32_t length,
                       const std::string& dest, uint32_t destLeft) {
  THostScope scope(host);
  TFileChannel src;
  OpenForRead(src, TShortString(source));
  TChannelCloser closeSrc(src);
  SeekTo(src, offset);
  TFileChannel dst = host.CreateOutput(dest);
  TChannelCloser closeDst(dst);
  uint32_t adler = 0;
  TWriteSink sink(dst, 0);
  TDecompressSource from = TDecompressSource::FromFile(src, length);
  TDecompressDest into = TDecompressDest::IntoFile(sink, destLeft);
  if (!DecompressData(from, into, adler)) Fail("DecompressData returned False");
  sink.Flush();
  return adler;
}

struct TContender {
  TContender(std::string name, std::function<void()> run) : Name(std::move(name)), Run(std::move(run)) {}
  std::string Name;
  std::function<void()> Run;
  std::vector<double> Times, CleanTimes;
};

// Runs every contender once per round, the order rotated every round so that none always runs
// on a warmer machine. Clean runs after each, outside the timing (it is timed by itself).
void Interleave(int rounds, std::vector<TContender>& contenders, const std::function<void()>& clean) {
  const size_t n = contenders.size();
  for (int r = 0; r < rounds; ++r) {
    for (size_t k = 0; k < n; ++k) {
      TContender& c = contenders[(k + static_cast<size_t>(r)) % n];
      auto t = TClock::now();
      c.Run();
      c.Times.push_back(Seconds(t));
      t = TClock::now();
      clean();
      c.CleanTimes.push_back(Seconds(t));
    }
  }
}

// The medians, each also as a ratio to the median of contenders[reference], and the median
// time it took to remove what each wrote.
void PrintMedians(const std::vector<TContender>& contenders, size_t reference) {
  const double ref = Median(contenders[reference].Times);
  for (const TContender& c : contenders)
    std::printf("  %-44s median %.4f s  ratio %.3f  removed in %.1f ms  (%s)\n", c.Name.c_str(), Median(c.Times),
                Median(c.Times) / ref, Median(c.CleanTimes) * 1e3, Join(c.Times).c_str());
}

int CmdProgram(uint64_t size, const std::string& exe, const std::string& out) {
  writer::TBytes head = writer::ReadFileBytes(exe);
  if (head.size() > size) Fail("the program is larger than the size asked for");
  const bench::TCorpusSources sources = bench::FindCorpusSources({"/usr/bin", "/usr/lib", "/usr/include", "/usr/share"});
  TFd dst = OpenOrFail(out, O_WRONLY | O_CREAT | O_TRUNC);
  TFd list = OpenOrFail(out + ".sources", O_WRONLY | O_CREAT | O_TRUNC);
  WriteAll(dst.Get(), head.data(), head.size());
  size_t used = 0;
  bench::ConcatenateCorpus(
      sources, size - head.size(), [&](const uint8_t* p, size_t n) { WriteAll(dst.Get(), p, n); },
      [&](const std::string& path) {
        const std::string line = path + "\n";
        WriteAll(list.Get(), reinterpret_cast<const uint8_t*>(line.data()), line.size());
        ++used;
      });
  ::fchmod(dst.Get(), 0755);
  std::printf("%s: %zu binaries and %zu texts found, %zu files used (listed in %s.sources)\n", out.c_str(),
              sources.Binaries.size(), sources.Texts.size(), used, out.c_str());
  return 0;
}

int CmdCompress(const std::string& in, const std::string& out, bool gzip) {
  constexpr size_t Chunk = 1 << 20;
  std::vector<uint8_t> ibuf(Chunk), obuf(Chunk);
  TFd src = OpenOrFail(in, O_RDONLY);
  TFd dst = OpenOrFail(out, O_WRONLY | O_CREAT | O_TRUNC);
  z_stream s{};
  // The same deflate data either way; only the wrapper and its checksum differ.
  if (deflateInit2(&s, 9, Z_DEFLATED, gzip ? 15 + 16 : 15, 8, Z_DEFAULT_STRATEGY) != Z_OK) Fail("deflateInit failed");
  int flush = Z_NO_FLUSH;
  do {
    size_t n = ReadSome(src.Get(), ibuf.data(), Chunk);
    flush = n == 0 ? Z_FINISH : Z_NO_FLUSH;
    s.next_in = ibuf.data();
    s.avail_in = static_cast<uInt>(n);
    do {
      s.next_out = obuf.data();
      s.avail_out = Chunk;
      deflate(&s, flush);
      WriteAll(dst.Get(), obuf.data(), Chunk - s.avail_out);
    } while (s.avail_out == 0);
  } while (flush != Z_FINISH);
  std::printf("%s: %llu bytes -> %llu bytes, %.2fx\n", out.c_str(), static_cast<unsigned long long>(s.total_in),
              static_cast<unsigned long long>(s.total_out), static_cast<double>(s.total_in) / s.total_out);
  deflateEnd(&s);
  return 0;
}

int CmdDist(const std::string& stub, const std::string& program, const std::string& stream, const std::string& out) {
  writer::TDistPlan plan =
      writer::SimpleDistribution(writer::ReadFileBytes(stub), writer::ReadFileBytes(program), "Benchmark", true);
  plan.SetupStream = writer::ReadFileBytes(stream);
  writer::WriteFileBytes(out, writer::BuildDistribution(plan), true);
  return 0;
}

// The sizes of the pieces that the inflater hands its write callback for a stream, and the
// output they make up.
std::vector<uint16_t> Pieces;
std::vector<uint8_t> Output;

uint16_t RecordPiece(const void* Buf, uint16_t Count, void*) {
  Pieces.push_back(Count);
  const auto* p = static_cast<const uint8_t*>(Buf);
  Output.insert(Output.end(), p, p + Count);
  return Count;
}

int CmdWrites(const std::string& stream, int rounds, const std::string& dir) {
  writer::TBytes compressed = writer::ReadFileBytes(stream);
  TDecompressSource source = TDecompressSource::FromMemory(compressed.data(), static_cast<uint32_t>(compressed.size()));
  TDecompressDest unused;
  TDecompressIO io{source, unused};
  uint32_t adler = 0;
  if (!InflateStream(ReadFromSource, RecordPiece, &io, adler)) Fail("the stream does not inflate");
  size_t full = 0, partial = 0;
  for (uint16_t n : Pieces) (n == InflateBufferSize ? full : partial)++;
  std::printf("writes %s: %zu bytes in %zu pieces (%zu of %u bytes, %zu shorter), into %s, %d rounds\n",
              stream.c_str(), Output.size(), Pieces.size(), full, InflateBufferSize, partial, dir.c_str(), rounds);

  const std::string out = dir + "/writes.out";
  std::vector<TContender> contenders;
  for (const bench::TWriteWay& way : bench::WritePaths) {
    contenders.push_back({way.Name,
                          [&, &way = way] {
                            bench::TWritePathHost host(way, Output.size());
                            TFileChannel f = host.CreateOutput(out);
                            TChannelCloser close(f);
                            {
                              TWriteSink sink(f, 0);
                              size_t at = 0;
                              for (uint16_t n : Pieces) sink.Write(Output.data() + at, n), at += n;
                              sink.Flush();
                            }
                            CloseChannel(f);
                          }});
  }
  for (size_t chunk : {size_t{32768}, BareChunk}) {
    contenders.push_back({"plain " + std::to_string(chunk) + "-byte writes", [&, chunk] {
                            TFd fd = OpenOrFail(out, O_WRONLY | O_CREAT | O_TRUNC);
                            for (size_t at = 0; at < Output.size(); at += chunk)
                              WriteAll(fd.Get(), Output.data() + at, std::min(chunk, Output.size() - at));
                            if (!fd.Close()) Fail("close failed");
                          }});
  }
  // Every way gives the same file.
  for (TContender& c : contenders) {
    c.Run();
    if (writer::ReadFileBytes(out) != Output) Fail(c.Name + " wrote something else");
    ::unlink(out.c_str());
  }
  Interleave(rounds, contenders, [&] { ::unlink(out.c_str()); });
  PrintMedians(contenders, 1);
  std::printf("RESULT writes: ratios to plain 32,000-byte writes, the pieces as they come (the host before)\n");
  return 0;
}

int CmdInflate(const std::string& stream, int rounds, const std::string& dir) {
  const uint64_t length = FileSize(stream);
  const std::string outBare = dir + "/bare.out", outOurs = dir + "/ours.out";
  // A first run of each warms the page cache and tells the output's size and checksum.
  uint64_t size = 0;
  const uint32_t expected = BareInflateFile(stream, 0, length, outBare, BareChunk, &size);
  ::unlink(outBare.c_str());

  std::printf("inflate %s: %llu bytes -> %llu bytes, %d rounds each, file to file in %s\n", stream.c_str(),
              static_cast<unsigned long long>(length), static_cast<unsigned long long>(size), rounds, dir.c_str());
  std::vector<TContender> contenders;
  for (const bench::TWriteWay& way : bench::WritePaths) {
    contenders.push_back({std::string("DecompressData, ") + way.Name,
                          [&, &way = way] {
                            bench::TWritePathHost host(way, size);
                            if (LoaderInflate(host, stream, 0, static_cast<uint32_t>(length), outOurs,
                                              static_cast<uint32_t>(size)) != expected ||
                                FileSize(outOurs) != size)
                              Fail("DecompressData wrote something else");
                          }});
  }
  for (size_t chunk : {BareChunk, size_t{InflateBufferSize}}) {
    contenders.push_back({"bare loop, " + std::to_string(chunk) + "-byte buffers",
                          [&, chunk] {
                            if (BareInflateFile(stream, 0, length, outBare, chunk) != expected)
                              Fail("the bare loop's Adler-32 differs");
                          }});
  }
  Interleave(rounds, contenders, [&] { ::unlink(outOurs.c_str()), ::unlink(outBare.c_str()); });
  PrintMedians(contenders, std::size(bench::WritePaths));
  std::printf("RESULT inflate: ratios to the bare loop with 256 KiB buffers, %.0f MB/s of output for it\n",
              size / Median(contenders[std::size(bench::WritePaths)].Times) / 1e6);
  return 0;
}

int CmdOnce(const std::string& which, const std::string& stream, const std::string& dir) {
  const uint64_t length = FileSize(stream);
  const std::string out = dir + "/once.out";
  auto t = TClock::now();
  if (which == "bare") {
    BareInflateFile(stream, 0, length, out);
  } else {
    bench::TWritePathHost host(bench::WritePaths[0], 0);
    LoaderInflate(host, stream, 0, static_cast<uint32_t>(length), out, NoDestLimit);
  }
  std::printf("%s: %.3f s\n", which.c_str(), Seconds(t));
  ::unlink(out.c_str());
  return 0;
}

TOffsetTable OffsetTableOf(const std::string& dist) {
  uint8_t raw[OffsetTableSize];
  TFd f = OpenOrFail(dist, O_RDONLY);
  if (::lseek(f.Get(), -static_cast<off_t>(sizeof raw), SEEK_END) < 0 ||
      ReadSome(f.Get(), raw, sizeof raw) != sizeof raw)
    Fail("no offset table in " + dist);
  return DecodeOffsetTable(raw);
}

// A program that a peer run starts, and the file it writes (empty: none, or one it removes),
// itself or as its standard output.
struct TPeer {
  TPeer(std::string name, std::vector<std::string> argv, std::string output = "", bool toStdout = false)
      : Name(std::move(name)), Argv(std::move(argv)), Output(std::move(output)), ToStdout(toStdout) {}
  std::string Name;
  std::vector<std::string> Argv;
  std::string Output;
  bool ToStdout = false;
  std::vector<double> Times;
  long PeakMin = 0, PeakMax = 0;
};

// Runs each peer once per round through bench-spawn, the order rotated every round, checking
// that it succeeded and that nothing but its output is left in tmp; the output is compared
// with program on the first run and removed after every run, outside the timing.
void RaceProcesses(const std::string& spawner, std::vector<TPeer>& peers, int rounds, const std::string& tmp,
                   const std::string& program, const std::string& log) {
  for (int r = -1; r < rounds; ++r) {  // round -1 warms the page cache and checks the outputs
    for (size_t k = 0; k < peers.size(); ++k) {
      TPeer& p = peers[(k + static_cast<size_t>(r + 1)) % peers.size()];
      TMeasuredRun run = bench::RunMeasured(spawner, p.Argv, "/dev/null", p.ToStdout ? p.Output : log, log);
      if (run.Exit != 0) Fail(p.Name + " ended with " + std::to_string(run.Exit) + "; see " + log);
      if (!p.Output.empty()) {
        if (r < 0 && !SameContent(p.Output, program)) Fail(p.Name + " wrote something else");
        ::unlink(p.Output.c_str());
      }
      if (Exists(tmp) && !std::filesystem::is_empty(tmp)) Fail(p.Name + " left something in " + tmp);
      if (r < 0) continue;
      p.Times.push_back(run.Seconds);
      p.PeakMin = p.PeakMin == 0 ? run.PeakKiB : std::min(p.PeakMin, run.PeakKiB);
      p.PeakMax = std::max(p.PeakMax, run.PeakKiB);
    }
  }
}

std::string KiB(long a, long b) {
  char buf[64];
  if (a == b) {
    std::snprintf(buf, sizeof buf, "%ld KiB", a);
  } else {
    std::snprintf(buf, sizeof buf, "%ld–%ld KiB", a, b);
  }
  return buf;
}

int CmdSide(const std::string& benchDir, const std::string& work, const std::string& tmp,
            const std::vector<std::string>& sizes) {
  const std::string spawner = benchDir + "/bench-spawn", bare = benchDir + "/bench-bare", log = work + "/side.log";
  ::setenv("TMPDIR", tmp.c_str(), 1);
  struct TColumn {
    std::string Mib;
    std::vector<TPeer> Peers;
  };
  std::vector<TColumn> columns;
  for (const std::string& entry : sizes) {
    const size_t colon = entry.find(':');
    const std::string mib = entry.substr(0, colon);
    const int rounds = colon == std::string::npos ? 7 : std::stoi(entry.substr(colon + 1));
    const std::string program = work + "/program-" + mib + ".bin", gz = program + ".gz";
    const std::string dist = work + "/setup-" + mib + ".exe";
    const TOffsetTable table = OffsetTableOf(dist);
    const std::string offset = std::to_string(table.OffsetEXE), length = std::to_string(table.CompressedSizeEXE);
    std::vector<TPeer> peers = {
        {"bare loop, 256 KiB buffers", {bare, "262144", dist, offset, length, tmp + "/bare.out"}, tmp + "/bare.out"},
        {"loader, whole run", {dist, "/SP-"}},
        {"bare loop, 32,000-byte buffers", {bare, "32000", dist, offset, length, tmp + "/bare32.out"}, tmp + "/bare32.out"},
        {"gzip -dc", {"gzip", "-dc", gz}, tmp + "/gzip.out", true},
        {"pigz -dc", {"pigz", "-dc", gz}, tmp + "/pigz.out", true},
        {"makeself archive", {work + "/makeself-" + mib + ".run", "--nox11", "--noprogress", "--quiet"}},
        {"libdeflate-gunzip -c (whole buffer)", {"libdeflate-gunzip", "-c", gz}, tmp + "/libdeflate.out", true},
    };
    std::printf("side by side, %s MiB setup program (%llu bytes, %u compressed), TMPDIR=%s, %d rounds\n", mib.c_str(),
                static_cast<unsigned long long>(FileSize(program)), table.CompressedSizeEXE, tmp.c_str(), rounds);
    std::fflush(stdout);
    RaceProcesses(spawner, peers, rounds, tmp, program, log);
    const double ref = Median(peers[0].Times);
    for (const TPeer& p : peers)
      std::printf("  %-38s median %.4f s  ratio %.3f  peak %s  (%s)\n", p.Name.c_str(), Median(p.Times),
                  Median(p.Times) / ref, KiB(p.PeakMin, p.PeakMax).c_str(), Join(p.Times).c_str());
    std::fflush(stdout);
    columns.push_back({mib, std::move(peers)});
  }
  // One table across the sizes: ratios to the bare 256 KiB loop, the reference's own time, and
  // the peak memory over every run of every size.
  std::printf("\n| |");
  for (const TColumn& c : columns) std::printf(" %s MiB |", c.Mib.c_str());
  std::printf(" peak RSS |\n|---|");
  for (size_t i = 0; i < columns.size(); ++i) std::printf("---|");
  std::printf("---|\n");
  for (size_t i = 0; i < columns[0].Peers.size(); ++i) {
    std::printf("| %s |", columns[0].Peers[i].Name.c_str());
    long lo = 0, hi = 0;
    for (const TColumn& c : columns) {
      const double ref = Median(c.Peers[0].Times), mine = Median(c.Peers[i].Times);
      if (i == 0) {
        std::printf(" 1.00 (%.1f ms) |", ref * 1e3);
      } else {
        std::printf(" %.2f |", mine / ref);
      }
      lo = lo == 0 ? c.Peers[i].PeakMin : std::min(lo, c.Peers[i].PeakMin);
      hi = std::max(hi, c.Peers[i].PeakMax);
    }
    std::printf(" %s |\n", KiB(lo, hi).c_str());
  }
  return 0;
}

int CmdStart(const std::string& benchDir, const std::string& dist, const std::string& noop, const std::string& tmp,
             int rounds) {
  const std::string spawner = benchDir + "/bench-spawn";
  ::setenv("TMPDIR", tmp.c_str(), 1);
  std::vector<TPeer> peers = {
      {"the program alone", {noop}},
      {"the loader and the program", {dist, "/SP-"}},
  };
  RaceProcesses(spawner, peers, rounds, tmp, "", "/dev/null");
  const double alone = Median(peers[0].Times), loader = Median(peers[1].Times);
  std::printf("start %s, TMPDIR=%s, %d rounds\n", dist.c_str(), tmp.c_str(), rounds);
  for (const TPeer& p : peers) {
    std::vector<double> t = p.Times;
    std::sort(t.begin(), t.end());
    std::printf("  %-28s median %.3f ms  (10%%: %.3f, 90%%: %.3f)  peak %s\n", p.Name.c_str(), Median(t) * 1e3,
                t[t.size() / 10] * 1e3, t[t.size() * 9 / 10] * 1e3, KiB(p.PeakMin, p.PeakMax).c_str());
  }
  std::printf("RESULT start: the loader adds %.3f ms to its program's %.3f ms\n", (loader - alone) * 1e3, alone * 1e3);
  return 0;
}

int Usage() {
  std::fprintf(stderr,
               "usage: extract-bench program SIZE EXE OUT | compress IN OUT [gzip] | dist STUB PROGRAM STREAM OUT |\n"
               "       writes STREAM ROUNDS DIR | inflate STREAM ROUNDS DIR | side BENCH WORK TMP MIB:ROUNDS... |\n"
               "       start BENCH DIST NOOP TMP ROUNDS | once ours|bare STREAM DIR\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> a(argv + 1, argv + argc);
  try {
    if (a.size() == 4 && a[0] == "program") return CmdProgram(std::stoull(a[1]), a[2], a[3]);
    if ((a.size() == 3 || (a.size() == 4 && a[3] == "gzip")) && a[0] == "compress")
      return CmdCompress(a[1], a[2], a.size() == 4);
    if (a.size() == 5 && a[0] == "dist") return CmdDist(a[1], a[2], a[3], a[4]);
    if (a.size() == 4 && a[0] == "writes") return CmdWrites(a[1], std::stoi(a[2]), a[3]);
    if (a.size() == 4 && a[0] == "inflate") return CmdInflate(a[1], std::stoi(a[2]), a[3]);
    if (a.size() >= 5 && a[0] == "side") return CmdSide(a[1], a[2], a[3], std::vector<std::string>(a.begin() + 4, a.end()));
    if (a.size() == 6 && a[0] == "start") return CmdStart(a[1], a[2], a[3], a[4], std::stoi(a[5]));
    if (a.size() == 4 && a[0] == "once" && (a[1] == "ours" || a[1] == "bare")) return CmdOnce(a[1], a[2], a[3]);
  } catch (const Exception& e) {
    std::fprintf(stderr, "extract-bench: %s\n", std::string(FaultMessage(e.Fault()).view()).c_str());
    return 1;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "extract-bench: %s\n", e.what());
    return 1;
  }
  return Usage();
}
