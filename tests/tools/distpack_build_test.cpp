// distpack build: what it writes, that it writes the same bytes every time, and what it refuses.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <regex>
#include <thread>

#include "payload/format.h"
#include "tests/payload/pe_fixtures.h"
#include "tests/support/temp_dir.h"
#include "tests/tools/tool_fixture.h"
#include "tools/common/manifest.h"
#include "tools/distpack/build_options.h"
#include "tools/distpack/dist_builder.h"
#include "writer/dist_writer.h"
#include "writer/zlib_stream.h"

namespace {

namespace fs = std::filesystem;
using namespace tool_test;

class DistpackBuild : public ::testing::Test {
 protected:
  TTempDir dir;
  std::string tree = dir.File("tree");
  std::string out = dir.File("out.bin");
  std::string setup = dir.File("setup-program");

  void SetUp() override {
    MakeTree(tree, SampleTree());
    TBytes program;
    for (int i = 0; i < 50000; ++i) program.push_back(static_cast<uint8_t>(i % 251 ^ i >> 8));
    writer::WriteFileBytes(setup, program, true);
  }

  // Every file in OUT's folder that is not an input: a partial output would show here.
  std::vector<std::string> Leftovers() const {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir.Path())) {
      const std::string n = e.path().filename().string();
      if (n != "tree" && n != "setup-program" && n != "out.bin" && n.rfind("input", 0) != 0) names.push_back(n);
    }
    return names;
  }
};

TEST_F(DistpackBuild, OutputPassesInspectAndCarriesTheTreeInTheBuiltOrder) {
  TRunResult r = RunDistpack({"build", "-o", out, "--app-name", "Sample App", "--setup", setup, "--files", tree});
  ASSERT_EQ(r.ExitCode, 0) << r.Err;
  EXPECT_EQ(r.Out, "");
  EXPECT_EQ(r.Err, "");  // silent when standard error is not a terminal

  const TInspectOutcome o = InspectInProcess(out);
  ASSERT_EQ(o.Code, 0) << o.Problem->What;
  EXPECT_EQ(o.Strings[0], "Sample App");
  EXPECT_FALSE(o.DisablePrompt);
  // The manifest lists the tree depth first, names ascending, with modes and sizes.
  TSnapshot listed;
  for (const manifest::TEntry& e : o.Entries) {
    TNode n;
    n.Folder = e.Kind == manifest::TKind::Folder;
    n.Mode = e.Mode;
    listed[e.Path] = n;
  }
  TSnapshot expected = SampleTree();
  for (auto& [path, node] : expected) node.Content.clear();
  EXPECT_EQ(listed, expected);
  std::vector<std::string> order;
  for (const manifest::TEntry& e : o.Entries) order.push_back(e.Path);
  EXPECT_EQ(order, (std::vector<std::string>{"README.txt", "bin", "bin/run.sh", "data", "data/big.bin", "data/deep",
                                             "data/deep/leaf.txt", "data/empty", "empty-folder"}));

  // The default stub is the loader beside distpack; the file-data area follows it directly.
  const TBytes file = writer::ReadFileBytes(out);
  const TBytes loader = writer::ReadFileBytes(LoaderPath());
  const TOffsetTable t = TableOf(file);
  EXPECT_TRUE(std::equal(loader.begin(), loader.end(), file.begin()));
  EXPECT_EQ(t.Offset1, loader.size());
  EXPECT_EQ(t.OffsetEXE + t.CompressedSizeEXE, t.Offset0);
  EXPECT_EQ(t.TotalSize, file.size());
  struct stat st;
  ASSERT_EQ(::stat(out.c_str(), &st), 0);
  EXPECT_NE(st.st_mode & 0100, 0u) << "OUT is executable";
  EXPECT_TRUE(Leftovers().empty());
}

TEST_F(DistpackBuild, HeaderOptionsAndFileDataAreWrittenAsAsked) {
  const std::string data = dir.File("input-data");
  writer::WriteFileBytes(data, TBytes{1, 2, 3, 4, 5});
  BuildInProcess({"build", "-o", out, "--app-name", "Opts", "--setup", setup, "--file-data", data, "--string",
                  "2=second", "--string", "6=sixth", "--no-prompt", "--stored-header", "--level", "0"});
  const TInspectOutcome o = InspectInProcess(out);
  ASSERT_EQ(o.Code, 0) << o.Problem->What;
  EXPECT_EQ(o.Strings, (std::vector<std::string>{"Opts", "second", "", "", "", "sixth"}));
  EXPECT_TRUE(o.DisablePrompt);
  ASSERT_EQ(o.Blocks.size(), 1u) << "no manifest without --files";
  EXPECT_TRUE(o.Blocks[0].Header.Stored());
  const TBytes file = writer::ReadFileBytes(out);
  const TOffsetTable t = TableOf(file);
  EXPECT_EQ(TBytes(file.begin() + t.Offset1, file.begin() + t.Offset1 + 5), (TBytes{1, 2, 3, 4, 5}));
  EXPECT_EQ(t.OffsetEXE, t.Offset1 + 5);
}

// distpack build and the test fixtures' writer compose through one writer: the same parts
// give the same bytes.
TEST_F(DistpackBuild, TheFixtureWriterComposesTheSameBytesFromTheSameParts) {
  const std::string stub = dir.File("input-stub"), data = dir.File("input-data");
  writer::WriteFileBytes(stub, TBytes(777, 0x4D));
  writer::WriteFileBytes(data, TBytes{9, 8, 7});
  for (bool stored : {false, true}) {
    SCOPED_TRACE(stored ? "stored header" : "compressed header");
    std::vector<std::string> args = {"build", "-o", out, "--stub", stub, "--app-name", "Same", "--setup", setup,
                                     "--file-data", data, "--string", "4=four", "--no-prompt"};
    if (stored) args.push_back("--stored-header");
    BuildInProcess(args);

    writer::TDistPlan plan;
    plan.Stub = writer::ReadFileBytes(stub);
    plan.FileData = {9, 8, 7};
    plan.SetupProgram = writer::ReadFileBytes(setup);
    writer::THeaderPlan header;
    header.Strings[0] = std::string("Same");
    header.Strings[3] = std::string("four");
    header.DisableStartupPrompt = true;
    writer::TBlockPlan block;
    block.Content = writer::EncodeSetupHeader(header);
    block.Stored = stored;
    plan.Blocks = {writer::EncodeDataBlock(block)};
    EXPECT_EQ(writer::ReadFileBytes(out), writer::BuildDistribution(plan));
  }
}

TEST_F(DistpackBuild, SameInputsGiveTheSameBytesWhateverOrderTheTreeWasMadeIn) {
  BuildInProcess({"build", "-o", out, "--app-name", "Same", "--setup", setup, "--files", tree});
  const TBytes first = writer::ReadFileBytes(out);
  BuildInProcess({"build", "-o", out, "--app-name", "Same", "--setup", setup, "--files", tree});
  EXPECT_EQ(writer::ReadFileBytes(out), first);

  // The same tree made again, entries created in reverse order and at another time.
  const std::string again = dir.File("input-tree-again");
  TSnapshot nodes = SampleTree();
  fs::create_directories(again);
  for (auto it = nodes.rbegin(); it != nodes.rend(); ++it) {
    const std::string full = again + "/" + it->first;
    if (it->second.Folder) {
      fs::create_directories(full);
    } else {
      fs::create_directories(fs::path(full).parent_path());
      writer::WriteFileBytes(full, TBytes(it->second.Content.begin(), it->second.Content.end()));
    }
  }
  for (const auto& [path, node] : nodes) ::chmod((again + "/" + path).c_str(), node.Mode);
  BuildInProcess({"build", "-o", out, "--app-name", "Same", "--setup", setup, "--files", again});
  EXPECT_EQ(writer::ReadFileBytes(out), first);
}

TEST_F(DistpackBuild, RefusalsNameTheLimitAndTheInputAndLeaveOutAsItWas) {
  const std::string payloadStub = dir.File("input-stub-with-payload");
  BuildInProcess({"build", "-o", payloadStub, "--app-name", "x", "--setup", setup});
  const std::string huge = dir.File("input-huge");
  { std::FILE* f = std::fopen(huge.c_str(), "wb"); std::fclose(f); }
  fs::resize_file(huge, 0x100000000ull);  // sparse: nothing is written
  const std::string hugeTree = dir.File("input-huge-tree");
  fs::create_directories(hugeTree);
  for (const char* name : {"a", "b"}) {
    const std::string p = hugeTree + "/" + name;
    { std::FILE* f = std::fopen(p.c_str(), "wb"); std::fclose(f); }
    fs::resize_file(p, 0x90000000ull);
  }
  // A stub that was signed before it was packed: a PE image whose certificate table ends it.
  const std::string signedStub = dir.File("input-signed-stub");
  const pe_fixtures::TLayout& pe32Plus = pe_fixtures::kPe32Plus;
  writer::WriteFileBytes(signedStub, pe_fixtures::SignLikeATool(pe_fixtures::Headers(pe32Plus), pe32Plus));
  const std::string linkTree = dir.File("input-link-tree");
  fs::create_directories(linkTree);
  fs::create_symlink("/etc/passwd", linkTree + "/passwd");

  struct TCase {
    const char* Name;
    std::vector<std::string> Args;  // after -o OUT
    std::vector<std::string> Says;
  };
  const std::string big(40000, 'A'), big2(30000, 'B');
  const std::vector<TCase> cases = {
      {"header block", {"--app-name", big, "--setup", setup, "--string", "3=" + big2}, {"65,535", "--app-name 40000", "--string 3 30000"}},
      {"stub with payload", {"--app-name", "x", "--setup", setup, "--stub", payloadStub}, {"already ends with an offset table", payloadStub}},
      {"file data beyond 32 bits", {"--app-name", "x", "--setup", setup, "--file-data", huge}, {"4,294,967,295", huge}},
      {"files beyond 32 bits", {"--app-name", "x", "--setup", setup, "--files", hugeTree}, {"4,294,967,295", hugeTree + "/b"}},
      {"setup program beyond 32 bits", {"--app-name", "x", "--setup", huge}, {"4,294,967,295", "UncompressedSizeEXE", huge}},
      {"signed stub", {"--app-name", "x", "--setup", setup, "--stub", signedStub},
       {signedStub, "is signed (a certificate table of 16 bytes at 328)", "sign the distribution file after building it"}},
      {"missing setup program", {"--app-name", "x", "--setup", dir.File("nope")}, {"cannot read the setup program", dir.File("nope")}},
      {"setup program is a folder", {"--app-name", "x", "--setup", tree}, {"not a regular file", tree}},
      {"missing stub", {"--app-name", "x", "--setup", setup, "--stub", dir.File("nostub")}, {"the stub", dir.File("nostub")}},
      {"missing file data", {"--app-name", "x", "--setup", setup, "--file-data", dir.File("nodata")}, {"the file data", dir.File("nodata")}},
      {"files not a folder", {"--app-name", "x", "--setup", setup, "--files", setup}, {"not a folder", setup}},
      {"symbolic link in the tree", {"--app-name", "x", "--setup", setup, "--files", linkTree}, {"symbolic link", linkTree + "/passwd"}},
  };
  for (const TCase& c : cases) {
    writer::WriteFileBytes(out, TBytes{'o', 'l', 'd'});
    std::vector<std::string> args = {"build", "-o", out};
    args.insert(args.end(), c.Args.begin(), c.Args.end());
    const TRunResult r = RunDistpack(args);
    EXPECT_EQ(r.ExitCode, 1) << c.Name;
    for (const std::string& s : c.Says) EXPECT_NE(r.Err.find(s), std::string::npos) << c.Name << ": " << r.Err;
    EXPECT_EQ(writer::ReadFileBytes(out), (TBytes{'o', 'l', 'd'})) << c.Name;
    EXPECT_TRUE(Leftovers().empty()) << c.Name;
  }
}

TEST_F(DistpackBuild, AnAppNameHoldingANulIsRefused) {
  distpack::TBuildOptions o = distpack::ParseBuildArgs({"-o", out, "--app-name", "x", "--setup", setup});
  o.Strings[0] = std::string("My\0App", 6);
  try {
    distpack::BuildDistributionFile(o);
    FAIL() << "built";
  } catch (const distpack::ERefused& e) {
    EXPECT_NE(std::string(e.what()).find("NUL"), std::string::npos) << e.what();
    EXPECT_NE(std::string(e.what()).find("--app-name"), std::string::npos) << e.what();
  }
  EXPECT_FALSE(fs::exists(out));
  EXPECT_TRUE(Leftovers().empty());
}

TEST_F(DistpackBuild, CommandLinesThatCannotBeReadNameTheProblemAndPointToHelp) {
  struct TCase {
    std::vector<std::string> Args;
    std::string Says;
  };
  const std::vector<TCase> bad = {
      {{"build", "--app-name", "x", "--setup", setup}, "-o OUT is missing"},
      {{"build", "-o", out, "--setup", setup}, "--app-name NAME is missing"},
      {{"build", "-o", out, "--app-name", "x"}, "--setup PROGRAM is missing"},
      {{"build", "-o", out, "--app-name", "x", "--setup", setup, "--level", "10"}, "not 10"},
      {{"build", "-o", out, "--app-name", "x", "--setup", setup, "--string", "1=a"}, "not 1=a"},
      {{"build", "-o", out, "--app-name", "x", "--setup", setup, "--string", "2=a", "--string", "2=b"}, "--string 2"},
      {{"build", "-o", out, "--app-name", "x", "--setup", setup, "--files", tree, "--file-data", setup}, "--file-data"},
      {{"build", "-o", out, "--app-name", "x", "--setup", setup, "--stub", setup, "--windows"}, "--windows"},
      {{"build", "-o", out, "--app-name", "x", "--setup", setup, "--windows", "--stub-arch", "aarch64"}, "exclude each other"},
      {{"build", "-o", out, "--app-name", "x", "--setup", setup, "--stub-arch", "arm64"},
       "--stub-arch takes one of aarch64, not arm64"},
      {{"build", "-o", out, "--app-name", "x", "--setup", setup, "--stub-arch", "aarch64", "--stub-arch", "aarch64"},
       "--stub-arch is given twice"},
      {{"build", "-o", out, "--app-name", "x", "--setup", setup, "--bogus"}, "--bogus"},
      {{"inspect", out, "--bogus"}, "--bogus"},
      {{"frobnicate"}, "frobnicate"},
  };
  for (const TCase& c : bad) {
    const TRunResult r = RunDistpack(c.Args);
    EXPECT_EQ(r.ExitCode, 2) << c.Args.back();
    EXPECT_NE(r.Err.find(c.Says), std::string::npos) << r.Err;
    const std::string help = c.Args[0] == "frobnicate" ? "'distpack --help'" : "'distpack " + c.Args[0] + " --help'";
    EXPECT_NE(r.Err.find(help), std::string::npos) << r.Err;
    EXPECT_EQ(r.Out, "");
  }
  const TRunResult none = RunDistpack({});
  EXPECT_EQ(none.ExitCode, 2);
  EXPECT_NE(none.Err.find("usage: distpack build"), std::string::npos) << none.Err;
  EXPECT_FALSE(fs::exists(out));
}

TEST_F(DistpackBuild, HelpAndVersionGoToStandardOutputAndExitZero) {
  struct TCase {
    std::vector<std::string> Args;
    std::vector<std::string> Says;
  };
  const std::vector<TCase> cases = {
      {{"--help"}, {"usage: distpack build", "usage: distpack inspect", "--version"}},
      {{"build", "--help"}, {"usage: distpack build", "--stub LOADER", "--windows", "--stub-arch ARCH", "--stored-header"}},
      {{"build", "-o", out, "-h"}, {"usage: distpack build"}},  // the rest need not be there
      {{"inspect", "--help"}, {"usage: distpack inspect", "--json"}},
  };
  for (const TCase& c : cases) {
    const TRunResult r = RunDistpack(c.Args);
    EXPECT_EQ(r.ExitCode, 0) << c.Args.back() << ": " << r.Err;
    for (const std::string& s : c.Says) EXPECT_NE(r.Out.find(s), std::string::npos) << c.Args.back() << ": " << r.Out;
    EXPECT_EQ(r.Err, "");
  }
  const TRunResult v = RunDistpack({"--version"});
  EXPECT_EQ(v.ExitCode, 0);
  EXPECT_TRUE(std::regex_match(v.Out, std::regex("distpack [0-9]+\\.[0-9]+\\.[0-9]+\n"))) << v.Out;
  EXPECT_FALSE(fs::exists(out));
}

TEST_F(DistpackBuild, AStubNotFoundIsNamedWithWhereDistpackLooked) {
  // The build tree holds no Windows or aarch64 stub beside distpack, nor an installed one above it.
  for (const auto& [option, stub] : {std::pair<std::vector<std::string>, std::string>{{"--windows"}, "loader.exe"},
                                     {{"--stub-arch", "aarch64"}, "loader-aarch64"}}) {
    std::vector<std::string> args = {"build", "-o", out, "--app-name", "x", "--setup", setup};
    args.insert(args.end(), option.begin(), option.end());
    const TRunResult r = RunDistpack(args);
    EXPECT_EQ(r.ExitCode, 1) << stub;
    EXPECT_NE(r.Err.find("found no stub " + stub + " in "), std::string::npos) << r.Err;
    EXPECT_NE(r.Err.find("--stub"), std::string::npos) << r.Err;
    EXPECT_FALSE(fs::exists(out));
  }
}

TEST_F(DistpackBuild, ASignalWhileCompressingLeavesNoTemporaryFile) {
  const std::string large = dir.File("input-large");
  { std::FILE* f = std::fopen(large.c_str(), "wb"); std::fclose(f); }
  fs::resize_file(large, 3ull << 30);
  TRunningProgram distpack({DistpackPath(), "build", "-o", out, "--app-name", "x", "--setup", large});
  // Wait for the temporary output to appear, then end distpack.
  bool seen = false;
  for (int i = 0; i < 2000 && !seen; ++i) {
    seen = !Leftovers().empty();
    if (!seen) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  // distpack ends of the signal itself, as it would have without the partial output.
  ::kill(distpack.Pid(), SIGTERM);
  EXPECT_EQ(distpack.Finish().ExitCode, KilledBySignal(SIGTERM));
  EXPECT_TRUE(seen);
  EXPECT_TRUE(Leftovers().empty());
  EXPECT_FALSE(fs::exists(out));
}

// A file-size limit ends the build as a refusal, with no partial output left beside OUT.
TEST_F(DistpackBuild, AFileSizeLimitLeavesNoTemporaryFile) {
  TRunOptions limited;
  limited.FileSizeLimit = 20000;
  const TRunResult r = RunDistpack({"build", "-o", out, "--app-name", "x", "--setup", setup, "--files", tree}, limited);
  EXPECT_EQ(r.ExitCode, 1) << r.Err;
  EXPECT_TRUE(Leftovers().empty());
  EXPECT_FALSE(fs::exists(out));
}

}  // namespace
