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
#include "tests/payload/stub_fixtures.h"
#include "tests/support/temp_dir.h"
#include "tests/tools/tool_fixture.h"
#include "tools/common/manifest.h"
#include "tools/distpack/build_options.h"
#include "tools/distpack/dist_builder.h"
#include "writer/dist_writer.h"
#include "writer/zlib_stream.h"
#include "zlib.h"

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
    TBytes program = ScriptProgram(50000);
    for (size_t i = 10; i < program.size(); ++i) program[i] = static_cast<uint8_t>(i % 251 ^ i >> 8);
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

// The files lie back to back in one zlib stream at the level asked, which zlib itself inflates
// to their bytes in the order of the list.
TEST_F(DistpackBuild, TheFilesAreOneZlibStreamAtTheLevelAsked) {
  std::vector<uint64_t> areas;
  for (const char* level : {"0", "9"}) {
    SCOPED_TRACE(level);
    BuildInProcess({"build", "-o", out, "--app-name", "x", "--setup", setup, "--files", tree, "--level", level});
    const TInspectOutcome o = InspectInProcess(out);
    ASSERT_EQ(o.Code, 0) << o.Problem->What;
    std::string expected;
    for (const manifest::TEntry& e : o.Entries)
      if (e.Kind == manifest::TKind::File) expected += SampleTree().at(e.Path).Content;
    const TBytes file = writer::ReadFileBytes(out);
    const TOffsetTable t = TableOf(file);
    std::vector<uint8_t> inflated(expected.size() + 1);
    uLongf size = inflated.size();
    ASSERT_EQ(::uncompress(inflated.data(), &size, file.data() + t.Offset1, t.OffsetEXE - t.Offset1), Z_OK);
    EXPECT_EQ(std::string(inflated.begin(), inflated.begin() + static_cast<long>(size)), expected);
    areas.push_back(t.OffsetEXE - t.Offset1);
  }
  EXPECT_GT(areas[0], 100031u) << "level 0 stores";
  EXPECT_LT(areas[1] * 10, areas[0]) << "level 9 compresses";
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
  writer::WriteFileBytes(stub, stub_fixtures::ElfStub(stub_fixtures::kElfMachine, true, false, stub_fixtures::MarkNote(), 4, 777));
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
  const std::string linkTree = dir.File("input-link-tree"), climbingTree = dir.File("input-climbing-tree"),
                    soundLinkTree = dir.File("input-sound-link-tree");
  fs::create_directories(linkTree);
  fs::create_symlink("/etc/passwd", linkTree + "/passwd");
  fs::create_directories(climbingTree + "/lib");
  fs::create_symlink("../../input-data-file", climbingTree + "/lib/data");
  fs::create_directories(soundLinkTree + "/lib");
  fs::create_symlink("libfoo.so.1", soundLinkTree + "/lib/libfoo.so");
  // Stubs that are none of ours, and setup programs that cannot run behind the loader beside
  // distpack (an ELF for this processor) or behind a PE stub.
  using namespace stub_fixtures;
  const std::string textStub = dir.File("input-payload.txt"), unmarkedStub = dir.File("input-unmarked-stub");
  writer::WriteFileBytes(textStub, TBytes(500, 't'));
  writer::WriteFileBytes(unmarkedStub, ElfStub(kElfMachine, true, false, TBytes(40, 0)));
  const std::string peStub = dir.File("input-pe-stub"), peProgram = dir.File("input-pe-program");
  // Laid out as loader.exe is, so that distpack can give it the file's resources.
  writer::WriteFileBytes(peStub, WindowsStub(kPeMachine));
  writer::WriteFileBytes(peProgram, PeStub(kPeMachine, ".text"));
  const std::string dataFile = dir.File("input-data-file"), noHashBang = dir.File("input-script-without"),
                    otherElf = dir.File("input-other-elf");
  writer::WriteFileBytes(dataFile, TBytes(5000, 0));
  writer::WriteFileBytes(noHashBang, {'e', 'c', 'h', 'o', ' ', 'h', 'i', '\n'});
  writer::WriteFileBytes(otherElf, ElfStub(kElfMachine == 62 ? 183 : 62));

  struct TCase {
    const char* Name;
    std::vector<std::string> Args;  // after -o OUT
    std::vector<std::string> Says;
  };
  const std::string big(40000, 'A'), big2(30000, 'B');
  std::string twoByteLetters;  // 210 bytes of UTF-8, 105 letters
  for (int i = 0; i < 105; ++i) twoByteLetters += "\xc3\xa9";
  const std::vector<TCase> cases = {
      {"header block", {"--app-name", "x", "--setup", setup, "--string", "3=" + big, "--string", "4=" + big2},
       {"65,535", "--app-name 1", "--string 3 40000", "--string 4 30000"}},
      {"an empty application name", {"--app-name", "", "--setup", setup},
       {"(--app-name) is empty", "\"This will install . Do you wish to continue?\""}},
      {"a name that cuts the question", {"--app-name", std::string(212, 'n'), "--setup", setup},
       {"(--app-name) is 212 bytes", "\"This will install NAME. Do you wish to continue?\" holds at most 255 bytes",
        "leaves 211 bytes for the name"}},
      {"a name of fewer letters that cuts it all the same", {"--app-name", twoByteLetters + "xy", "--setup", setup},
       {"(--app-name) is 212 bytes"}},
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
      {"an absolute link in the tree", {"--app-name", "x", "--setup", setup, "--files", linkTree},
       {"cannot pack " + linkTree + "/passwd: it is a symbolic link whose target \"/etc/passwd\" is absolute",
        "only links that lead inside the tree are packed"}},
      {"a link that climbs out of the tree", {"--app-name", "x", "--setup", setup, "--files", climbingTree},
       {climbingTree + "/lib/data", "climbs above the top of the tree"}},
      {"a link for Windows", {"--app-name", "x", "--setup", peProgram, "--stub", peStub, "--files", soundLinkTree},
       {"cannot pack " + soundLinkTree + "/lib/libfoo.so: it is a symbolic link, which a distribution file for Windows "
        "cannot carry"}},
      {"a text file as the stub", {"--app-name", "x", "--setup", setup, "--stub", textStub},
       {"the stub " + textStub + " carries no setup loader mark", "not one of this project's stubs"}},
      {"a stub built elsewhere", {"--app-name", "x", "--setup", setup, "--stub", unmarkedStub},
       {"the stub " + unmarkedStub + " carries no setup loader mark"}},
      {"the stub check is not waived", {"--app-name", "x", "--setup", setup, "--stub", textStub, "--allow-any-setup"},
       {"carries no setup loader mark"}},
      {"a data file as the setup program", {"--app-name", "x", "--setup", dataFile},
       {"the setup program " + dataFile + " is neither an ELF nor a PE image nor a #! script, which cannot run behind the stub",
        " or a #! script", "--allow-any-setup"}},
      {"a script without #!", {"--app-name", "x", "--setup", noHashBang}, {noHashBang + " is neither an ELF nor a PE image"}},
      {"a Windows program behind the Linux stub", {"--app-name", "x", "--setup", peProgram},
       {peProgram + " is a PE image for", "cannot run behind the stub " + LoaderPath() + " (an ELF image for"}},
      {"a Linux program behind a Windows stub", {"--app-name", "x", "--setup", setup, "--stub", peStub},
       {"is a #! script, which cannot run behind the stub " + peStub + " (a PE image for", "give a PE image for"}},
      {"an ELF for another processor", {"--app-name", "x", "--setup", otherElf},
       {otherElf + " is an ELF image for " + (kElfMachine == 62 ? "aarch64" : "x86-64")}},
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

// Behind a Windows stub a tree carries only names Windows holds as they stand, each refused by
// its path; behind a POSIX stub the same names are packed.
TEST_F(DistpackBuild, NamesWindowsCannotHoldAreRefusedBehindAWindowsStubAlone) {
  using namespace stub_fixtures;
  const std::string peStub = dir.File("input-pe-stub"), peProgram = dir.File("input-pe-program");
  writer::WriteFileBytes(peStub, WindowsStub(kPeMachine));
  writer::WriteFileBytes(peProgram, PeStub(kPeMachine, ".text"));
  struct TCase {
    std::string Path;  // in the tree; its last name is the one refused
    std::string Says;
  };
  const std::vector<TCase> cases = {
      {"docs/nul.txt", "its name \"nul.txt\" is a device's name on Windows"},
      {"COM1", "its name \"COM1\" is a device's name"},
      {"a:b", "its name \"a:b\" holds ':'"},
      {"sub/dir./f", "its name \"dir.\" ends in a dot or a blank"},
      {"tab\there", "its name \"tab\\x09here\" holds a control character"},
      {"what?", "its name \"what?\" holds one of < > \" | ? *"},
      {"\xD0\x96\xFF", "its name \"\\xd0\\x96\\xff\" is no UTF-8"},
  };
  int n = 0;
  for (const TCase& c : cases) {
    const std::string root = dir.File("input-names-" + std::to_string(++n));
    const std::string path = root + "/" + c.Path;
    fs::create_directories(fs::path(path).parent_path());
    writer::WriteFileBytes(path, TBytes{'x'});
    const TRunResult r = RunDistpack({"build", "-o", out, "--app-name", "x", "--setup", peProgram, "--stub", peStub,
                                      "--files", root});
    EXPECT_EQ(r.ExitCode, 1) << c.Path;
    const std::string refused = c.Path.find("dir.") != std::string::npos ? root + "/sub/dir." : path;
    EXPECT_NE(r.Err.find("cannot pack " + refused + ": " + c.Says), std::string::npos) << c.Path << ": " << r.Err;
    EXPECT_NE(r.Err.find("a distribution file for Windows carries only names Windows holds"), std::string::npos) << r.Err;
    EXPECT_FALSE(fs::exists(out)) << c.Path;
    BuildInProcess({"build", "-o", out, "--app-name", "x", "--setup", setup, "--files", root});
    EXPECT_EQ(InspectInProcess(out).Code, 0) << c.Path;
    fs::remove(out);
  }
}

// No input is ever replaced by the output, whatever name leads to it.
TEST_F(DistpackBuild, AnOutputThatIsOneOfTheInputsIsRefusedBeforeAnythingIsWritten) {
  const std::string data = dir.File("input-data"), stub = dir.File("input-stub"), sub = dir.File("input-sub");
  writer::WriteFileBytes(data, TBytes{1, 2, 3});
  writer::WriteFileBytes(stub, stub_fixtures::ElfStub(stub_fixtures::kElfMachine));
  fs::create_directories(sub);
  const std::string hardLink = dir.File("input-hard-link"), symLink = dir.File("input-sym-link"),
                    packedLink = dir.File("input-packed-link");
  fs::create_hard_link(setup, hardLink);
  fs::create_symlink(data, symLink);
  fs::create_hard_link(tree + "/data/deep/leaf.txt", packedLink);
  const std::string linkedTree = dir.File("input-linked-tree");
  fs::create_directories(linkedTree);
  fs::create_symlink("nowhere", linkedTree + "/link");
  struct TCase {
    const char* Name;
    std::string Out;
    std::vector<std::string> Args;
    std::string Says;
  };
  const std::vector<TCase> cases = {
      {"the setup program", setup, {"--setup", setup}, "the setup program " + setup},
      {"the file data", data, {"--setup", setup, "--file-data", data}, "the file data " + data},
      {"the stub", stub, {"--setup", setup, "--stub", stub}, "the stub " + stub},
      {"the setup program through ..", sub + "/../setup-program", {"--setup", setup}, "the setup program " + setup},
      {"a hard link to the setup program", hardLink, {"--setup", setup}, "the setup program " + setup},
      {"a symbolic link to the file data", symLink, {"--setup", setup, "--file-data", data}, "the file data " + data},
      {"a packed file", tree + "/README.txt", {"--setup", setup, "--files", tree}, "the packed file " + tree + "/README.txt"},
      {"a hard link to a packed file", packedLink, {"--setup", setup, "--files", tree},
       "the packed file " + tree + "/data/deep/leaf.txt"},
      {"a packed link", linkedTree + "/link", {"--setup", setup, "--files", linkedTree},
       "the packed link " + linkedTree + "/link"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    const TSnapshot inputs = Snapshot(dir.Path());
    std::vector<std::string> args = {"build", "-o", c.Out, "--app-name", "x"};
    args.insert(args.end(), c.Args.begin(), c.Args.end());
    const TRunResult r = RunDistpack(args);
    EXPECT_EQ(r.ExitCode, 1);
    EXPECT_NE(r.Err.find("the output " + c.Out + " is the same file as " + c.Says + ": writing it would replace that input"),
              std::string::npos)
        << r.Err;
    EXPECT_EQ(Snapshot(dir.Path()), inputs) << "something was written";
  }
  // A name through ".." that leads to no file yet is a new file.
  const TRunResult r = RunDistpack({"build", "-o", sub + "/../new.bin", "--app-name", "x", "--setup", setup});
  EXPECT_EQ(r.ExitCode, 0) << r.Err;
  EXPECT_TRUE(fs::exists(dir.File("new.bin")));
}

// A user who knows better (an emulator or interpreter registered for such programs) packs a
// setup program that cannot run behind the stub; inspect still says that it cannot.
TEST_F(DistpackBuild, AllowAnySetupPacksAProgramThatCannotRunThereAndInspectSaysSo) {
  using namespace stub_fixtures;
  const std::string data = dir.File("input-data-file"), pe = dir.File("input-pe-program");
  writer::WriteFileBytes(data, TBytes(5000, 0));
  writer::WriteFileBytes(pe, PeStub(kPeMachine, ".text"));
  for (const std::string& program : {data, pe}) {
    SCOPED_TRACE(program);
    const TRunResult r = RunDistpack({"build", "-o", out, "--app-name", "x", "--setup", program, "--allow-any-setup"});
    ASSERT_EQ(r.ExitCode, 0) << r.Err;
    const TInspectOutcome o = InspectInProcess(out);
    ASSERT_EQ(o.Code, 1);
    EXPECT_EQ(o.Setup.Format, program == data ? TImageFormat::None : TImageFormat::Pe);
    EXPECT_EQ(o.Problem->Region, "setup program");
    EXPECT_EQ(o.Problem->Field, "kind");
  }
}

// The longest name distpack takes is one whose question the loader shows whole.
TEST_F(DistpackBuild, TheLongestNameTakenIsShownWholeByTheLoader) {
  std::string name;
  for (int i = 0; i < 105; ++i) name += "\xc3\xa9";
  name += "x";
  ASSERT_EQ(name.size(), 211u);
  const std::string script = dir.File("input-script");
  writer::WriteFileBytes(script, ScriptProgram(10), true);
  TRunResult r = RunDistpack({"build", "-o", out, "--app-name", name, "--setup", script});
  ASSERT_EQ(r.ExitCode, 0) << r.Err;
  TRunOptions answer;
  answer.Stdin = "n\n";
  r = RunProgram({out}, answer);
  EXPECT_EQ(r.ExitCode, 0) << r.Err;
  EXPECT_NE(r.Err.find("Setup: This will install " + name + ". Do you wish to continue? [y/N] "), std::string::npos) << r.Err;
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
      {{"build", "-o", out, "--app-name", "x", "--file-data", setup}, "--setup PROGRAM is missing"},
      {{"build", "-o", out, "--app-name", "x", "--files", tree, "--stub", setup}, "--setup PROGRAM is missing: "
                                                                                   "demo-setup is taken for --files with the "
                                                                                   "installed loader or, with --windows, "
                                                                                   "loader.exe, not with --stub"},
      {{"build", "-o", out, "--app-name", "x", "--files", tree, "--stub-arch", "aarch64"}, "not with --stub-arch"},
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
      {{"build", "-o", out, "--app-name", "x", "--setup", setup, "--no-prompt=yes"},
       "--no-prompt takes no value, not --no-prompt=yes"},
      {{"build", "-o", out, "--app-name", "x", "--setup", setup, "--bogus=1"}, "unknown argument --bogus=1"},
      {{"build", "-o", out, "--app-name", "x", "--setup", setup, "--level=10"}, "--level takes a number from 0 to 9, not 10"},
      {{"build", "-o", out, "--app-name", "x", "--setup="}, "--setup needs a value that is not empty"},
      {{"build", "--output=" + out, "-o", out, "--app-name", "x", "--setup", setup}, "-o is given twice"},
      {{"build", "-o", out, "--app-name=x", "--app-name", "y", "--setup", setup}, "--app-name is given twice"},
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

// Every option that takes a value takes it behind "=" as well, whatever the value holds.
TEST_F(DistpackBuild, OptionsTakeTheirValuesBehindAnEqualsSignAsWell) {
  const std::string data = dir.File("input-data"), other = dir.File("input-out-2");
  writer::WriteFileBytes(data, TBytes{1, 2, 3});
  const std::string stub = dir.File("input-stub");
  writer::WriteFileBytes(stub, stub_fixtures::ElfStub(stub_fixtures::kElfMachine));
  const std::vector<std::pair<std::string, std::string>> options = {
      {"--app-name", "a=b c"}, {"--setup", setup},     {"--file-data", data}, {"--string", "2=x=y"},
      {"--string", "6="},      {"--level", "3"},       {"--stub", stub}};
  std::vector<std::string> apart = {"build", "-o", out}, joined = {"build", "--output=" + other};
  for (const auto& [name, value] : options) {
    apart.insert(apart.end(), {name, value});
    joined.push_back(name + "=" + value);
  }
  TRunResult r = RunDistpack(apart);
  ASSERT_EQ(r.ExitCode, 0) << r.Err;
  r = RunDistpack(joined);
  ASSERT_EQ(r.ExitCode, 0) << r.Err;
  EXPECT_EQ(writer::ReadFileBytes(other), writer::ReadFileBytes(out));
  EXPECT_EQ(InspectInProcess(other).Strings, (std::vector<std::string>{"a=b c", "x=y", "", "", "", ""}));

  // The options not in that file.
  const distpack::TBuildOptions o =
      distpack::ParseBuildArgs({"-o", out, "--app-name=n", "--setup=" + setup, "--files=" + tree, "--stub-arch=aarch64"});
  EXPECT_EQ(o.Files, tree);
  EXPECT_EQ(o.StubName, "loader-aarch64");
}

// --files without --setup: demo-setup installs the tree, the one for the stub's system, found
// where the stubs are (here beside distpack in the build tree).
TEST_F(DistpackBuild, WithFilesTheDemoSetupOfTheStubsSystemIsTakenUnlessOneIsGiven) {
  EXPECT_EQ(distpack::ParseBuildArgs({"-o", out, "--app-name", "x", "--files", tree}).SetupName, "demo-setup");
  EXPECT_EQ(distpack::ParseBuildArgs({"-o", out, "--app-name", "x", "--files", tree, "--windows"}).SetupName,
            "demo-setup.exe");
  EXPECT_EQ(distpack::ParseBuildArgs({"-o", out, "--app-name", "x", "--files", tree, "--setup", setup}).SetupName, "");

  const std::string given = dir.File("input-given.bin");
  TRunResult r = RunDistpack({"build", "-o", given, "--app-name", "x", "--files", tree, "--setup", DemoSetupPath()});
  ASSERT_EQ(r.ExitCode, 0) << r.Err;
  r = RunDistpack({"build", "-o", out, "--app-name", "x", "--files", tree});
  ASSERT_EQ(r.ExitCode, 0) << r.Err;
  EXPECT_EQ(writer::ReadFileBytes(out), writer::ReadFileBytes(given));
}

TEST_F(DistpackBuild, HelpAndVersionGoToStandardOutputAndExitZero) {
  struct TCase {
    std::vector<std::string> Args;
    std::vector<std::string> Says;
  };
  const std::vector<TCase> cases = {
      {{"--help"}, {"usage: distpack build", "usage: distpack inspect", "--version"}},
      {{"build", "--help"},
       {"usage: distpack build", "--stub LOADER", "--windows", "--stub-arch ARCH", "--stored-header", "--allow-any-setup"}},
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
  writer::WriteFileBytes(large, ScriptProgram(10));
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
