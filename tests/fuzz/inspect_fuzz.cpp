// Fuzz target: any bytes as a distribution file for `distpack inspect`, which reads it from a
// real file through the platform's host as the command does, and reports it in both forms at
// once. Nothing may crash, leak or touch memory outside its bounds; the JSON must parse (in
// UTF-8, with the bytes that are no part of it as lone low surrogates) and say "sound" exactly
// when inspect passed the file; both forms must write the same one problem
// line exactly when it failed; and a file that inspect passes must be one that the loader
// accepts and starts (on the scripted host).
//
// Inputs are mutated as distribution files (dist_mutator_hooks.cpp).
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include <nlohmann/json.hpp>
#include <unistd.h>

#include "host/host.h"
#include "host/platform_host.h"
#include "payload/format.h"
#include "payload/image_machine.h"
#include "payload/offset_table.h"
#include "payload/pe_image.h"
#include "tests/fuzz/loader_run.h"
#include "tools/common/manifest.h"
#include "tools/distpack/inspect.h"
#include "tools/distpack/inspect_report.h"

namespace {

// A text that a FILE* writes into.
class TCapture {
 public:
  TCapture() : File(open_memstream(&Buffer, &Size)) {}
  ~TCapture() {
    if (File != nullptr) std::fclose(File);
    std::free(Buffer);
  }
  TCapture(const TCapture&) = delete;
  TCapture& operator=(const TCapture&) = delete;
  std::FILE* get() const { return File; }
  std::string Text() {
    std::fflush(File);
    return std::string(Buffer, Size);
  }

 private:
  char* Buffer = nullptr;
  size_t Size = 0;
  std::FILE* File;
};

// Every finding to both reports.
class TBothReports : public distpack::TInspectSink {
 public:
  TBothReports(distpack::TInspectSink& Text, distpack::TInspectSink& Json) : A(Text), B(Json) {}
  void FileSize(const std::string& p, uint64_t s) override { A.FileSize(p, s), B.FileSize(p, s); }
  void Stub(const TImageMachine& m, const TStubMark& k) override { A.Stub(m, k), B.Stub(m, k); }
  void Resources(const distpack::TResourceListing& l) override { A.Resources(l), B.Resources(l); }
  void CertificateTable(const TDistributionEnd& e) override { A.CertificateTable(e), B.CertificateTable(e); }
  void Certificate(const TWinCertificate& c) override { A.Certificate(c), B.Certificate(c); }
  void Table(uint64_t at, const TOffsetTable& t) override { A.Table(at, t), B.Table(at, t); }
  void Regions(const std::vector<distpack::TRegionInfo>& r) override { A.Regions(r), B.Regions(r); }
  void Block(const distpack::TBlockInfo& b) override { A.Block(b), B.Block(b); }
  void Header(const std::vector<std::string>& s, uint32_t f, bool d) override { A.Header(s, f, d), B.Header(s, f, d); }
  void Manifest(const manifest::TPreamble& p) override { A.Manifest(p), B.Manifest(p); }
  void Program(uint64_t n, uint32_t a, const TImageMachine& m) override { A.Program(n, a, m), B.Program(n, a, m); }
  void FileEntry(const manifest::TEntry& e) override { A.FileEntry(e), B.FileEntry(e); }
  void End(const distpack::TProblem* p) override { A.End(p), B.End(p); }

 private:
  distpack::TInspectSink& A;
  distpack::TInspectSink& B;
};

// The file inspect reads: one of this process's own, removed as soon as it is made, so that
// nothing is left behind however the run ends; inspect opens it by its /proc/self/fd name.
int InputFile() {
  static const int fd = [] {
    const std::filesystem::path shm = "/dev/shm";
    std::string name = (std::filesystem::is_directory(shm) ? shm : std::filesystem::temp_directory_path()).string() +
                       "/inspect_fuzz.XXXXXX";
    const int made = mkstemp(name.data());
    if (made < 0 || unlink(name.c_str()) != 0) std::abort();
    return made;
  }();
  return fd;
}

void WriteInput(const uint8_t* data, size_t size) {
  const int fd = InputFile();
  if (ftruncate(fd, 0) != 0) std::abort();
  for (size_t done = 0; done < size;) {
    const ssize_t n = pwrite(fd, data + done, size - done, static_cast<off_t>(done));
    if (n <= 0) std::abort();
    done += static_cast<size_t>(n);
  }
}

// The JSON with each byte that is no part of UTF-8, which inspect writes as a lone low
// surrogate (\udc80 to \udcff), written as U+FFFD instead, for a reader that takes only whole
// characters; aborts on any other lone surrogate. A pair stays as it is.
std::string WithStrayBytesReplaced(const std::string& json) {
  std::string out;
  auto unitAt = [&json](size_t at) { return std::stoul(json.substr(at + 2, 4), nullptr, 16); };
  for (size_t i = 0; i < json.size(); ++i) {
    if (json[i] != '\\') {
      out += json[i];
      continue;
    }
    if (i + 1 >= json.size()) std::abort();
    if (json[i + 1] != 'u') {
      out += json.substr(i, 2);
      ++i;
      continue;
    }
    const unsigned long unit = unitAt(i);
    if (unit >= 0xD800 && unit <= 0xDBFF) {
      // A high surrogate is always followed by its low one.
      if (json.compare(i + 6, 2, "\\u") != 0 || unitAt(i + 6) < 0xDC00 || unitAt(i + 6) > 0xDFFF) std::abort();
      out += json.substr(i, 12);
      i += 11;
    } else if (unit >= 0xDC00 && unit <= 0xDFFF) {
      if (unit < 0xDC80 || unit > 0xDCFF) std::abort();
      out += "\\ufffd";
      i += 5;
    } else {
      out += json.substr(i, 6);
      i += 5;
    }
  }
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  WriteInput(data, size);
  const std::string path = "/proc/self/fd/" + std::to_string(InputFile());

  int code;
  TCapture textOut, textErr, jsonOut, jsonErr;
  {
    THostScope scope(PlatformHost(0, nullptr));
    auto text = distpack::MakeTextReport(textOut.get(), textErr.get(), path);
    auto json = distpack::MakeJsonReport(jsonOut.get(), jsonErr.get(), path);
    TBothReports both(*text, *json);
    code = distpack::Inspect(path, both);
  }
  if (code != 0 && code != 1) std::abort();
  // Throws, and so fails, on bad JSON or bad UTF-8.
  const nlohmann::json report = nlohmann::json::parse(WithStrayBytesReplaced(jsonOut.Text()));
  if (report.at("sound").get<bool>() != (code == 0)) std::abort();
  const std::string problem = textErr.Text();
  if (problem != jsonErr.Text() || problem.empty() != (code == 0)) std::abort();
  if (code == 0 && !fuzz::LoaderStarts(data, size)) std::abort();
  return 0;
}
