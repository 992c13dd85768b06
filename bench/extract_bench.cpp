// extract-bench: the extraction benchmark's one program. Run by bench/run.sh; see
// bench/README.md.
//
//   extract-bench program SIZE EXE OUT      a setup program: EXE's bytes, then the corpus up to SIZE
//   extract-bench compress IN OUT           IN as one zlib stream at level 9
//   extract-bench dist STUB PROGRAM STREAM OUT   a distribution file, prompt switched off
//   extract-bench inflate STREAM ROUNDS DIR  DecompressData against a bare zlib loop, file to file
//   extract-bench loader DIST ROUNDS DIR     the real loader against the bare loop; peak memory
//   extract-bench once ours|bare STREAM DIR  one side alone, for a profiler
#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench/corpus.h"
#include "host/exceptions.h"
#include "host/file_services.h"
#include "host/posix/posix_fd.h"
#include "host/posix/posix_host.h"
#include "inflate/inflate_stream.h"
#include "payload/format.h"
#include "writer/dist_writer.h"
#include "zlib.h"

namespace {

using TClock = std::chrono::steady_clock;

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

double Seconds(TClock::time_point since) { return std::chrono::duration<double>(TClock::now() - since).count(); }

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  size_t n = v.size();
  return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

std::string Join(const std::vector<double>& v) {
  std::string s;
  char buf[32];
  for (double x : v) std::snprintf(buf, sizeof buf, " %.3f", x), s += buf;
  return s;
}

constexpr size_t BareChunk = 256 * 1024;

// The reference: zlib's inflate with buffers of Chunk bytes (256 KiB), from Length bytes at
// Offset of Source into a new file Dest, with nothing around it. Returns the Adler-32 of the
// output.
uint32_t BareInflate(const std::string& source, uint64_t offset, uint64_t length, const std::string& dest,
                     uint64_t* produced = nullptr, size_t Chunk = BareChunk) {
  std::vector<uint8_t> in(Chunk), out(Chunk);
  TFd src = OpenOrFail(source, O_RDONLY);
  TFd dst = OpenOrFail(dest, O_WRONLY | O_CREAT | O_TRUNC);
  if (::lseek(src.Get(), static_cast<off_t>(offset), SEEK_SET) < 0) Fail("seek failed");
  z_stream s{};
  if (inflateInit(&s) != Z_OK) Fail("inflateInit failed");
  int rc = Z_OK;
  uint64_t left = length, total = 0;
  while (rc != Z_STREAM_END) {
    size_t n = ReadSome(src.Get(), in.data(), std::min<uint64_t>(Chunk, left));
    if (n == 0) Fail("the stream ends early");
    left -= n;
    s.next_in = in.data();
    s.avail_in = static_cast<uInt>(n);
    do {
      s.next_out = out.data();
      s.avail_out = static_cast<uInt>(Chunk);
      rc = inflate(&s, Z_NO_FLUSH);
      if (rc != Z_OK && rc != Z_STREAM_END) Fail("inflate failed: " + std::to_string(rc));
      size_t have = Chunk - s.avail_out;
      WriteAll(dst.Get(), out.data(), have);
      total += have;
    } while (s.avail_out == 0 && rc != Z_STREAM_END);
  }
  uint32_t adler = static_cast<uint32_t>(s.adler);
  inflateEnd(&s);
  if (produced != nullptr) *produced = total;
  return adler;
}

// DecompressData as the loader uses it: the payload reader at the stream, a new file behind.
uint32_t LoaderInflate(const std::string& source, uint32_t offset, uint32_t length, const std::string& dest,
                       uint32_t destLeft) {
  TFileChannel src, dst;
  OpenForRead(src, TShortString(source));
  TChannelCloser closeSrc(src);
  SeekTo(src, offset);
  CreateForWrite(dst, TShortString(dest));
  TChannelCloser closeDst(dst);
  uint32_t adler = 0;
  if (!DecompressData(&src, length, true, &dst, destLeft, true, adler)) Fail("DecompressData returned False");
  return adler;
}

struct TContender {
  const char* Name;
  std::function<void()> Run;
  std::vector<double> Times;
};

// Runs every contender once per round, the order rotated every round so that none always runs
// on a warmer machine. Clean runs after each, outside the timing.
void Interleave(int rounds, std::vector<TContender>& contenders, const std::function<void()>& clean) {
  const size_t n = contenders.size();
  for (int r = 0; r < rounds; ++r) {
    for (size_t k = 0; k < n; ++k) {
      TContender& c = contenders[(k + static_cast<size_t>(r)) % n];
      auto t = TClock::now();
      c.Run();
      c.Times.push_back(Seconds(t));
      clean();
    }
    std::printf("  round %d:", r + 1);
    for (const TContender& c : contenders) std::printf("  %s %.3f s", c.Name, c.Times.back());
    std::printf("\n");
    std::fflush(stdout);
  }
  for (const TContender& c : contenders)
    std::printf("%-28s median %.3f s (%s)\n", c.Name, Median(c.Times), Join(c.Times).c_str());
}

int CmdProgram(uint64_t size, const std::string& exe, const std::string& out) {
  writer::TBytes head = writer::ReadFileBytes(exe);
  if (head.size() > size) Fail("the program is larger than the size asked for");
  TFd dst = OpenOrFail(out, O_WRONLY | O_CREAT | O_TRUNC);
  WriteAll(dst.Get(), head.data(), head.size());
  bench::GenerateCorpus(size - head.size(), [&](const uint8_t* p, size_t n) { WriteAll(dst.Get(), p, n); });
  ::fchmod(dst.Get(), 0755);
  return 0;
}

int CmdCompress(const std::string& in, const std::string& out) {
  constexpr size_t Chunk = 1 << 20;
  std::vector<uint8_t> ibuf(Chunk), obuf(Chunk);
  TFd src = OpenOrFail(in, O_RDONLY);
  TFd dst = OpenOrFail(out, O_WRONLY | O_CREAT | O_TRUNC);
  z_stream s{};
  if (deflateInit(&s, 9) != Z_OK) Fail("deflateInit failed");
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
  std::printf("%s: %llu bytes -> %llu bytes, %.2fx\n", in.c_str(), static_cast<unsigned long long>(s.total_in),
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

int CmdInflate(const std::string& stream, int rounds, const std::string& dir) {
  const uint64_t length = FileSize(stream);
  const std::string outBare = dir + "/bare.out", outOurs = dir + "/ours.out";
  // A first run of each warms the page cache and tells the output's size and checksum.
  uint64_t size = 0;
  const uint32_t expected = BareInflate(stream, 0, length, outBare, &size);
  ::unlink(outBare.c_str());
  TPosixHost host(0, nullptr);
  THostScope scope(host);
  if (LoaderInflate(stream, 0, static_cast<uint32_t>(length), outOurs, static_cast<uint32_t>(size)) != expected)
    Fail("DecompressData's Adler-32 differs");
  if (FileSize(outOurs) != size) Fail("DecompressData wrote a different size");
  ::unlink(outOurs.c_str());

  std::printf("inflate %s: %llu bytes -> %llu bytes, %d rounds each, file to file in %s\n", stream.c_str(),
              static_cast<unsigned long long>(length), static_cast<unsigned long long>(size), rounds, dir.c_str());
  // The third contender is the bare loop with the inflater's buffer size: what that size costs
  // by itself.
  std::vector<TContender> contenders = {
      {"DecompressData",
       [&] {
         if (LoaderInflate(stream, 0, static_cast<uint32_t>(length), outOurs, static_cast<uint32_t>(size)) != expected)
           Fail("DecompressData's Adler-32 differs");
       },
       {}},
      {"bare loop, 256 KiB buffers",
       [&] {
         if (BareInflate(stream, 0, length, outBare) != expected) Fail("the bare loop's Adler-32 differs");
       },
       {}},
      {"bare loop, 32,000-byte bufs",
       [&] {
         if (BareInflate(stream, 0, length, outBare, nullptr, InflateBufferSize) != expected)
           Fail("the bare loop's Adler-32 differs");
       },
       {}},
  };
  Interleave(rounds, contenders, [&] { ::unlink(outOurs.c_str()), ::unlink(outBare.c_str()); });
  const double mo = Median(contenders[0].Times), mb = Median(contenders[1].Times), m32 = Median(contenders[2].Times);
  std::printf("RESULT inflate ratio %.3f (target <= 1.05), %.0f MB/s of output; bare loop with 32,000-byte buffers %.3f\n",
              mo / mb, size / mb / 1e6, m32 / mb);
  return 0;
}

int CmdOnce(const std::string& which, const std::string& stream, const std::string& dir) {
  const uint64_t length = FileSize(stream);
  const std::string out = dir + "/once.out";
  auto t = TClock::now();
  if (which == "bare") {
    BareInflate(stream, 0, length, out);
  } else {
    TPosixHost host(0, nullptr);
    THostScope scope(host);
    LoaderInflate(stream, 0, static_cast<uint32_t>(length), out, NoDestLimit);
  }
  std::printf("%s: %.3f s\n", which.c_str(), Seconds(t));
  ::unlink(out.c_str());
  return 0;
}

struct TRun {
  int Status;
  long PeakKiB;
  double Seconds;
  std::string Stderr;
};

// The loader as a user starts it, with the startup prompt switched off, TMPDIR at dir.
TRun RunLoader(const std::string& dist, const std::string& dir) {
  const std::string errPath = dir + "/loader.stderr";
  auto t = TClock::now();
  pid_t pid = ::fork();
  if (pid < 0) Fail("fork failed");
  if (pid == 0) {
    int in = ::open("/dev/null", O_RDONLY);
    int err = ::open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (in < 0 || err < 0) _exit(126);
    ::dup2(in, 0), ::dup2(err, 1), ::dup2(err, 2);
    ::setenv("TMPDIR", dir.c_str(), 1);
    char* argv[] = {const_cast<char*>(dist.c_str()), const_cast<char*>("/SP-"), nullptr};
    ::execv(dist.c_str(), argv);
    _exit(127);
  }
  int status = 0;
  struct rusage usage {};
  while (::wait4(pid, &status, 0, &usage) < 0) {
    if (errno != EINTR) Fail("wait4 failed");
  }
  TRun run{WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status), usage.ru_maxrss, Seconds(t), ""};
  writer::TBytes err = writer::ReadFileBytes(errPath);
  run.Stderr.assign(err.begin(), err.end());
  while (!run.Stderr.empty() && run.Stderr.back() == '\n') run.Stderr.pop_back();
  ::unlink(errPath.c_str());
  return run;
}

int CmdLoader(const std::string& dist, int rounds, const std::string& dir) {
  // The offset table closes the file: where the setup program's stream lies, and its size.
  uint8_t raw[OffsetTableSize];
  {
    TFd f = OpenOrFail(dist, O_RDONLY);
    if (::lseek(f.Get(), -static_cast<off_t>(sizeof raw), SEEK_END) < 0 || ReadSome(f.Get(), raw, sizeof raw) != sizeof raw)
      Fail("no offset table");
  }
  const TOffsetTable table = DecodeOffsetTable(raw);
  const uint32_t offsetExe = table.OffsetEXE, compressed = table.CompressedSizeEXE, size = table.UncompressedSizeEXE;
  const std::string outBare = dir + "/bare.out";

  std::printf("loader %s: setup program of %u bytes (%u compressed), TMPDIR=%s, %d rounds\n", dist.c_str(), size,
              compressed, dir.c_str(), rounds);
  TRun first = RunLoader(dist, dir);  // also warms the page cache
  std::printf("  first run: exit %d, peak %ld KiB, %.3f s%s%s\n", first.Status, first.PeakKiB, first.Seconds,
              first.Stderr.empty() ? "" : ", said: ", first.Stderr.c_str());
  if (first.Status != 0) {
    // A run that stops early (a full temporary folder, a refused start) has done validation
    // at most: only that part is measured.
    std::printf("RESULT loader %u bytes: EXTRACTION NOT MEASURED (exit %d), peak %ld KiB of validation only\n", size,
                first.Status, first.PeakKiB);
    return 0;
  }
  BareInflate(dist, offsetExe, compressed, outBare);
  ::unlink(outBare.c_str());

  long peak = first.PeakKiB;
  std::vector<TContender> contenders = {
      {"loader",
       [&] {
         TRun r = RunLoader(dist, dir);
         if (r.Status != 0) Fail("the loader failed: " + r.Stderr);
         peak = std::max(peak, r.PeakKiB);
       },
       {}},
      {"bare loop, 256 KiB buffers", [&] { BareInflate(dist, offsetExe, compressed, outBare); }, {}},
  };
  Interleave(rounds, contenders, [&] { ::unlink(outBare.c_str()); });
  const double ml = Median(contenders[0].Times), mb = Median(contenders[1].Times);
  // For a small program the start of two processes outweighs the extraction.
  std::printf("RESULT loader %u bytes: peak %ld KiB, run %.3f s, ratio to the bare loop %.3f (%s)\n", size, peak, ml,
              ml / mb, size >= (64u << 20) ? "target <= 1.10" : "process start-up dominates; no target");
  return 0;
}

int Usage() {
  std::fprintf(stderr,
               "usage: extract-bench program SIZE EXE OUT | compress IN OUT | dist STUB PROGRAM STREAM OUT |\n"
               "       inflate STREAM ROUNDS DIR | loader DIST ROUNDS DIR | once ours|bare STREAM DIR\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> a(argv + 1, argv + argc);
  try {
    if (a.size() == 4 && a[0] == "program") return CmdProgram(std::stoull(a[1]), a[2], a[3]);
    if (a.size() == 3 && a[0] == "compress") return CmdCompress(a[1], a[2]);
    if (a.size() == 5 && a[0] == "dist") return CmdDist(a[1], a[2], a[3], a[4]);
    if (a.size() == 4 && a[0] == "inflate") return CmdInflate(a[1], std::stoi(a[2]), a[3]);
    if (a.size() == 4 && a[0] == "loader") return CmdLoader(a[1], std::stoi(a[2]), a[3]);
    if (a.size() == 4 && a[0] == "once" && (a[1] == "ours" || a[1] == "bare")) return CmdOnce(a[1], a[2], a[3]);
  } catch (const Exception& e) {
    std::fprintf(stderr, "extract-bench: %s\n", std::string(e.Message().view()).c_str());
    return 1;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "extract-bench: %s\n", e.what());
    return 1;
  }
  return Usage();
}
