#include "tests/tools/tool_fixture.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <stdexcept>

#include "host/host.h"
#include "host/platform_host.h"
#include "tests/payload/stub_fixtures.h"
#include "tools/distpack/build_options.h"
#include "tools/distpack/dist_builder.h"
#include "writer/dist_writer.h"
#include "writer/zlib_stream.h"

namespace tool_test {

namespace fs = std::filesystem;

std::string DistpackPath() { return DISTPACK_PATH; }
std::string DemoSetupPath() { return DEMO_SETUP_PATH; }
std::string LoaderPath() { return LOADER_PATH; }
std::string ExamplesDir() { return EXAMPLES_DIR; }

void MakeTree(const std::string& root, const TSnapshot& nodes) {
  fs::create_directories(root);
  for (const auto& [path, node] : nodes) {
    const std::string full = root + "/" + path;
    if (node.Folder) {
      fs::create_directories(full);
    } else if (node.Link) {
      fs::create_symlink(node.Content, full);
      continue;
    } else {
      writer::WriteFileBytes(full, TBytes(node.Content.begin(), node.Content.end()));
    }
    if (::chmod(full.c_str(), node.Mode) != 0) throw std::runtime_error("chmod " + full);
  }
}

TSnapshot SampleTree() {
  std::string big;
  for (int i = 0; i < 100000; ++i) big += static_cast<char>("abcdefgh\n"[i % 9] ^ (i >> 11));
  return {
      {"README.txt", {false, false, "read me\n", 0644}},
      {"bin", {true, false, "", 0755}},
      {"bin/run.sh", {false, false, "#!/bin/sh\necho run\n", 0755}},
      {"data", {true, false, "", 0750}},
      {"data/big.bin", {false, false, big, 0600}},
      {"data/empty", {false, false, "", 0644}},
      {"data/deep", {true, false, "", 0755}},
      {"data/deep/leaf.txt", {false, false, "leaf", 0444}},
      {"empty-folder", {true, false, "", 0700}},
  };
}

TSnapshot Snapshot(const std::string& root) {
  TSnapshot s;
  for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator(); ++it) {
    // Lexically: relative() would follow a link to where it leads.
    const std::string rel = it->path().lexically_relative(root).string();
    struct stat st;
    if (::lstat(it->path().c_str(), &st) != 0) throw std::runtime_error("lstat " + it->path().string());
    TNode n;
    n.Mode = st.st_mode & 07777;
    if (S_ISLNK(st.st_mode)) {
      n.Link = true;
      n.Content = fs::read_symlink(it->path()).string();
      n.Mode = 0;
    } else if (S_ISDIR(st.st_mode)) {
      n.Folder = true;
    } else {
      TBytes b = writer::ReadFileBytes(it->path().string());
      n.Content.assign(b.begin(), b.end());
    }
    s[rel] = n;
  }
  return s;
}

TBytes ScriptProgram(size_t size, uint8_t filler) {
  const std::string line = "#!/bin/sh\n";
  TBytes b(std::max(size, line.size()), filler);
  std::copy(line.begin(), line.end(), b.begin());
  return b;
}

TOffsetTable TableOf(const TBytes& file) {
  if (file.size() < OffsetTableSize) throw std::runtime_error("no table");
  return DecodeOffsetTable(file.data() + file.size() - OffsetTableSize);
}

namespace {

std::string StandInStub() {
  static const std::string path = [] {
    std::string p = fs::temp_directory_path().string() + "/tool-test-stub-" + std::to_string(::getpid());
    writer::WriteFileBytes(p, stub_fixtures::ElfStub(stub_fixtures::kElfMachine), true);
    std::atexit([] { fs::remove(fs::temp_directory_path().string() + "/tool-test-stub-" + std::to_string(::getpid())); });
    return p;
  }();
  return path;
}

class TCapture : public distpack::TInspectSink {
 public:
  explicit TCapture(TInspectOutcome& o) : O(o) {}
  void FileSize(const std::string&, uint64_t) override {}
  void Stub(const TImageMachine& m, const TStubMark& mark) override {
    O.Stub = m;
    O.Mark = mark;
  }
  void Resources(const distpack::TResourceListing& l) override { O.Resources = l; }
  void CertificateTable(const TDistributionEnd& e) override { O.End = e; }
  void Certificate(const TWinCertificate& c) override { O.Certificates.push_back(c); }
  void Table(uint64_t, const TOffsetTable&) override {}
  void Regions(const std::vector<distpack::TRegionInfo>& r) override { O.Regions = r; }
  void Block(const distpack::TBlockInfo& b) override { O.Blocks.push_back(b); }
  void Header(const std::vector<std::string>& s, uint32_t, bool disable) override {
    O.Strings = s;
    O.DisablePrompt = disable;
  }
  void Manifest(const manifest::TPreamble&) override {}
  void Program(uint64_t, uint32_t, const TImageMachine& m) override { O.Setup = m; }
  void FileEntry(const manifest::TEntry& e) override { O.Entries.push_back(e); }
  void End(const distpack::TProblem* p) override {
    if (p != nullptr) O.Problem = *p;
  }

 private:
  TInspectOutcome& O;
};

}  // namespace

void BuildInProcess(std::vector<std::string> args, const std::function<void()>& AfterScan) {
  if (!args.empty() && args[0] == "build") args.erase(args.begin());
  bool haveStub = false;
  for (const std::string& a : args) haveStub = haveStub || a == "--stub";
  if (!haveStub) {
    args.push_back("--stub");
    args.push_back(StandInStub());
  }
  distpack::BuildDistributionFile(distpack::ParseBuildArgs(args), AfterScan);
}

TRunResult RunDistpack(const std::vector<std::string>& args, const TRunOptions& options) {
  std::vector<std::string> argv = {DistpackPath()};
  argv.insert(argv.end(), args.begin(), args.end());
  return RunProgram(argv, options);
}

TInspectOutcome InspectInProcess(const std::string& path) {
  THostScope scope(PlatformHost(0, nullptr));
  TInspectOutcome o;
  TCapture sink(o);
  o.Code = distpack::Inspect(path, sink);
  return o;
}

TBytes CraftedDistribution(const std::vector<manifest::TEntry>& entries, const TBytes& fileData,
                           const std::string& appName, const std::optional<TBytes>& stream) {
  writer::TDistPlan plan = writer::SimpleDistribution(TBytes(500, 0xAB), TBytes(200, 0x90), appName);
  plan.FileData = stream ? *stream : writer::ZlibCompress(fileData);
  for (const TBytes& content : manifest::EncodeManifest(entries, static_cast<uint32_t>(fileData.size()),
                                                        static_cast<uint32_t>(plan.FileData.size()))) {
    writer::TBlockPlan block;
    block.Content = content;
    plan.Blocks.push_back(writer::EncodeDataBlock(block));
  }
  return writer::BuildDistribution(plan);
}

std::vector<std::string> DemoSetupArgs(const std::string& dist, const std::vector<std::string>& tail) {
  const TOffsetTable t = TableOf(writer::ReadFileBytes(dist));
  std::vector<std::string> argv = {DemoSetupPath(), "/SL", dist, std::to_string(static_cast<int32_t>(t.Offset0)),
                                   std::to_string(static_cast<int32_t>(t.Offset1))};
  argv.insert(argv.end(), tail.begin(), tail.end());
  return argv;
}

}  // namespace tool_test
