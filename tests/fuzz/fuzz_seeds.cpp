#include "tests/fuzz/fuzz_seeds.h"

#include <string_view>

#include "inflate/adler32.h"
#include "payload/format.h"
#include "payload/pe_resources.h"
#include "tests/fuzz/manifest_mutator.h"
#include "tests/payload/resource_fixtures.h"
#include "tests/payload/stub_fixtures.h"
#include "tools/common/manifest.h"
#include "writer/dist_writer.h"
#include "writer/zlib_stream.h"

namespace fuzz {

namespace {

using manifest::TEntry;
using manifest::TKind;

TBytes Bytes(std::string_view s) { return TBytes(s.begin(), s.end()); }

// A stub whose first bytes are zero: distribution_fuzz's host then runs with "/SP-" and no
// injected failure.
TBytes Stub() { return TBytes{0, 0, 0, 0, 0, 's', 't', 'u', 'b'}; }

TBytes Program() {
  std::string s = "#!/bin/sh\n";
  for (int i = 0; i < 40; ++i) s += "echo step " + std::to_string(i) + "\n";
  return Bytes(s);
}

TBytes Block(const TBytes& content, bool stored = false) {
  writer::TBlockPlan b;
  b.Content = content;
  b.Stored = stored;
  return writer::EncodeDataBlock(b);
}

TBytes Header(const std::string& appName, bool disablePrompt = false) {
  writer::THeaderPlan h;
  h.Strings[0] = appName;
  h.DisableStartupPrompt = disablePrompt;
  return writer::EncodeSetupHeader(h);
}

struct TTree {
  std::vector<TEntry> Entries;
  TBytes FileData;  // the files' bytes back to back; the file-data area holds them compressed
};

// A small packed tree as distpack build --files lays it out, links among its files.
TTree SampleTree() {
  TTree t;
  auto file = [&](const std::string& path, uint16_t mode, std::string_view content) {
    const TBytes b = Bytes(content);
    t.Entries.push_back({TKind::File, mode, path, static_cast<uint32_t>(t.FileData.size()),
                         static_cast<uint32_t>(b.size()), Adler32Of(b.data(), b.size())});
    t.FileData.insert(t.FileData.end(), b.begin(), b.end());
  };
  file("a.txt", 0644, "alpha\n");
  t.Entries.push_back({TKind::Folder, 0755, "d", 0, 0, 1});
  file("d/b.sh", 0755, "#!/bin/sh\necho b\n");
  file("d/c", 0600, "");
  t.Entries.push_back({TKind::Folder, 0700, "d/e", 0, 0, 1});
  file("d/e/f", 0640, "ff");
  t.Entries.push_back({TKind::Link, 0777, "d/e/up", 0, 0, 1, "../../a.txt"});
  t.Entries.push_back({TKind::Link, 0777, "l", 0, 0, 1, "d/e"});
  file("z", 0640, "zeta zeta zeta");
  return t;
}

writer::TDistPlan WithTree(const TTree& tree, const std::string& appName, const TBytes& stub = Stub()) {
  writer::TDistPlan plan = writer::SimpleDistribution(stub, Program(), appName);
  plan.FileData = writer::ZlibCompress(tree.FileData);
  for (const TBytes& content : manifest::EncodeManifest(tree.Entries, static_cast<uint32_t>(tree.FileData.size()),
                                                        static_cast<uint32_t>(plan.FileData.size())))
    plan.Blocks.push_back(Block(content));
  return plan;
}

// The sound distribution files behind the stub given.
std::vector<TSeed> SeedsBehind(const TBytes& stub) {
  std::vector<TSeed> seeds;
  auto add = [&](const std::string& name, const writer::TDistPlan& plan) {
    seeds.push_back({name, writer::BuildDistribution(plan)});
  };
  add("seed-bare", writer::SimpleDistribution(stub, Program(), "the demo application"));
  add("seed-manifest", WithTree(SampleTree(), "Sample Tree", stub));
  {
    writer::TDistPlan plan = writer::SimpleDistribution(stub, Program(), "");
    writer::THeaderPlan h;
    h.Strings[0] = "Every String";
    for (int i = 1; i < 6; ++i) h.Strings[i] = std::string(static_cast<size_t>(i), static_cast<char>('a' + i));
    h.DisableStartupPrompt = true;
    plan.Blocks = {Block(writer::EncodeSetupHeader(h), true)};
    add("seed-stored-header", plan);
  }
  {
    writer::TDistPlan plan = WithTree(SampleTree(), "Reordered", stub);
    plan.Order = {writer::TRegion::SetupData, writer::TRegion::SetupProgram, writer::TRegion::FileData};
    add("seed-reordered", plan);
  }
  {
    TBytes big(70000);
    for (size_t i = 0; i < big.size(); ++i) big[i] = static_cast<uint8_t>("#!setup program "[i % 16]);
    add("seed-large-program", writer::SimpleDistribution(stub, big, "Large"));
  }
  {
    writer::TDistPlan plan = WithTree(SampleTree(), "More Blocks", stub);
    plan.Blocks.push_back(Block(Bytes("the setup program's own data"), true));
    plan.Blocks.push_back(Block(TBytes(300, 0x5A)));
    add("seed-data-blocks", plan);
  }
  {
    writer::TDistPlan plan = writer::SimpleDistribution(stub, Program(), "");
    writer::THeaderPlan h;
    h.Strings[0] = "Short Fixed Part";
    h.Fixed = TBytes(20, 0);
    plan.Blocks = {Block(writer::EncodeSetupHeader(h))};
    add("seed-short-fixed", plan);
  }
  return seeds;
}

}  // namespace

std::vector<TSeed> DistributionSeeds() { return SeedsBehind(Stub()); }

std::vector<TSeed> InspectSeeds() {
  return SeedsBehind(stub_fixtures::ElfStub(stub_fixtures::kElfMachine, true, false, stub_fixtures::MarkNote(), 4, 400));
}

std::vector<TSeed> ScriptedDistributionSeeds() {
  // Byte 0 of the stub: bit 0 an empty tail (the prompt), bit 1 No, bit 2 no answer, bit 5
  // short transfers, bit 7 a quote in the loader's path; bytes 1 and 2 a failing file
  // operation and its call; byte 5 a longer tail.
  const struct {
    const char* Name;
    TBytes Stub;
  } scripts[] = {{"seed-script-prompt-yes", {0x01, 0, 0, 0, 0, 0}},
                 {"seed-script-prompt-no", {0x03, 0, 0, 0, 0, 0}},
                 {"seed-script-unanswered", {0x05, 0, 0, 0, 0, 0}},
                 {"seed-script-short-transfers", {0x20, 0, 0, 0, 0, 0}},
                 {"seed-script-failing-read", {0x00, 3, 9, 0, 0, 0}},
                 {"seed-script-quoted-path", {0x80, 0, 0, 0, 0, 0}},
                 {"seed-script-long-tail", {0x00, 0, 0, 0, 0, 240}}};
  std::vector<TSeed> seeds;
  for (const auto& s : scripts) {
    writer::TDistPlan plan = WithTree(SampleTree(), "Scripted");
    plan.Stub = s.Stub;
    seeds.push_back({s.Name, writer::BuildDistribution(plan)});
  }
  return seeds;
}

std::vector<TSeed> SetupHeaderSeeds() {
  std::vector<TSeed> seeds = {{"seed-name", Header("My Application")},
                              {"seed-no-prompt", Header("Quiet", true)},
                              {"seed-empty", Header("")}};
  writer::THeaderPlan all;
  for (int i = 0; i < 6; ++i) all.Strings[i] = "string " + std::to_string(i + 1);
  seeds.push_back({"seed-all-strings", writer::EncodeSetupHeader(all)});
  writer::THeaderPlan shortFixed;
  shortFixed.Strings[0] = "Short";
  shortFixed.Fixed = TBytes(5, 1);
  seeds.push_back({"seed-short-fixed", writer::EncodeSetupHeader(shortFixed)});
  return seeds;
}

std::vector<TSeed> CmdlineSeeds() {
  // The parsing rules' worked examples, a tail at the 255-character cut, and a text for
  // ScanParam beyond what a tail may hold.
  const char* tails[] = {"/SP-", "   /sp-   foo  ", "\"C:\\My Dir\\a.txt\" /x", "a\"b c\"d e", "\"ab\"cd\"ef\"",
                         "a \"\" b", "\"\"\"\"", "\"\"\" x", "abc\"", "\"abc def", "x\ty\r\nz", "/S\"P\"-", "-SP-",
                         "//SP-"};
  std::vector<TSeed> seeds;
  int n = 0;
  for (const char* t : tails) seeds.push_back({"seed-tail-" + std::to_string(++n), Bytes(t)});
  seeds.push_back({"seed-tail-long", Bytes("/DIR=\"" + std::string(260, 'p') + "\" /SP-")});
  // A quoted parameter longer than the 4096-character collection area.
  seeds.push_back({"seed-text-long", Bytes("\"" + std::string(4100, 'y') + "\"")});
  return seeds;
}

std::vector<TSeed> ManifestSeeds() {
  const TTree tree = SampleTree();
  const auto dataSize = static_cast<uint32_t>(tree.FileData.size());
  const auto streamSize = static_cast<uint32_t>(writer::ZlibCompress(tree.FileData).size());
  std::vector<TSeed> seeds = {{"seed-tree", FrameBlocks(manifest::EncodeManifest(tree.Entries, dataSize, streamSize))},
                              {"seed-empty", FrameBlocks(manifest::EncodeManifest({}, 0, 8))}};
  // The same entries over two blocks: the preamble's BlockCount (the first count behind its
  // magic) says so.
  const TBytes one = manifest::EncodeManifest(tree.Entries, dataSize, streamSize)[0];
  const size_t cut = manifest::PreambleSize + manifest::EncodedSize(tree.Entries[0]) + manifest::EncodedSize(tree.Entries[1]);
  TBytes first(one.begin(), one.begin() + static_cast<ptrdiff_t>(cut)), second(one.begin() + static_cast<ptrdiff_t>(cut), one.end());
  PutLE32(first.data() + sizeof manifest::Magic, 2);
  seeds.push_back({"seed-two-blocks", FrameBlocks({first, second})});
  return seeds;
}

}  // namespace fuzz

namespace fuzz {

std::vector<TSeed> IconSeeds() {
  using namespace resource_fixtures;
  return {{"seed-bitmaps", IconFile({{16, 16, 1, BitmapImage(16, 16, 1)},
                                      {16, 16, 4, BitmapImage(16, 16, 4)},
                                      {16, 16, 8, BitmapImage(16, 16, 8)},
                                      {24, 24, 24, BitmapImage(24, 24, 24)},
                                      {32, 32, 32, BitmapImage(32, 32, 32)}})},
          {"seed-png", IconFile({{16, 16, 32, BitmapImage(16, 16, 32)}, {0, 0, 32, PngImage(256, 256)}})},
          {"seed-png-grey", IconFile({{48, 48, 0, PngImage(48, 48, 8, 0)}})}};
}

std::vector<TSeed> ResourceSeeds() {
  using namespace resource_fixtures;
  TImageParts bare = Parts(ManifestTree());
  bare.Relocations = false;
  TResourceTree tree;
  tree[TResourceKey::OfName(u"DATA")][TResourceKey::OfName(u"ONE")][TResourceKey::OfId(0x409)].Bytes = {1, 2, 3};
  tree[TResourceKey::OfId(16)][TResourceKey::OfId(1)][TResourceKey::OfId(0x409)].Bytes = TBytes(60, 7);
  tree[TResourceKey::OfId(16)][TResourceKey::OfId(1)][TResourceKey::OfId(0x407)].Bytes = TBytes(60, 8);
  tree[TResourceKey::OfId(24)][TResourceKey::OfId(1)][TResourceKey::OfId(0x409)].Bytes = TBytes(30, '<');
  return {{"seed-with-relocations", TinyImage(ManifestTree())},
          {"seed-without-relocations", TinyImage(bare)},
          {"seed-marked-stub", stub_fixtures::WindowsStub(stub_fixtures::kPeMachine)},
          {"seed-named-and-languages", TinyImage(EncodeResourceSection(tree, 0x2000))}};
}

}  // namespace fuzz
