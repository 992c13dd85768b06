// distpack inspect: every damaged byte and every cut is found and laid at the right region's
// door, with the stored and the computed values; hostile sizes allocate nothing; nothing
// damaged makes it crash.
#include <gtest/gtest.h>

#include <filesystem>
#include <random>

#include <nlohmann/json.hpp>

#include "payload/format.h"
#include "payload/image_machine.h"
#include "payload/offset_table.h"
#include "payload/pe_image.h"
#include "tests/payload/pe_fixtures.h"
#include "tests/payload/stub_fixtures.h"
#include "tests/support/temp_dir.h"
#include "tests/tools/tool_fixture.h"
#include "tools/distpack/inspect.h"
#include "writer/dist_writer.h"
#include "writer/zlib_stream.h"

namespace {

namespace fs = std::filesystem;
using namespace tool_test;

// A small distribution file: every byte of it can be damaged in turn.
class Inspect : public ::testing::Test {
 protected:
  TTempDir dir;
  std::string dist = dir.File("dist.bin");
  std::string damaged = dir.File("damaged.bin");
  TBytes file;
  TOffsetTable table{};

  void SetUp() override {
    MakeTree(dir.File("tree"), {{"a.txt", {false, false, "alpha\n", 0644}},
                                {"d", {true, false, "", 0755}},
                                {"d/b.sh", {false, false, "#!/bin/sh\necho b\n", 0755}},
                                {"d/c", {false, false, "", 0600}},
                                {"z", {false, false, "zeta zeta zeta", 0640}}});
    std::string program = "#!/bin/sh\n";
    for (int i = 0; i < 300; ++i) program += "line " + std::to_string(i * 7919 % 1000) + "\n";
    writer::WriteFileBytes(dir.File("program"), TBytes(program.begin(), program.end()));
    BuildInProcess({"build", "-o", dist, "--app-name", "Small", "--setup", dir.File("program"), "--files", dir.File("tree")});
    file = writer::ReadFileBytes(dist);
    table = TableOf(file);
  }

  TInspectOutcome InspectBytes(const TBytes& bytes) {
    writer::WriteFileBytes(damaged, bytes);
    return InspectInProcess(damaged);
  }

  std::string RegionOf(size_t at) const {
    if (at >= file.size() - OffsetTableSize) return "offset table";
    if (at >= table.Offset0) return "setup data";
    if (at >= table.OffsetEXE) return "setup program";
    if (at >= table.Offset1) return "file-data area";
    return "stub";
  }
};

TEST_F(Inspect, ASoundFileListsEverythingAndPasses) {
  const TInspectOutcome o = InspectInProcess(dist);
  ASSERT_EQ(o.Code, 0) << o.Problem->What;
  ASSERT_EQ(o.Blocks.size(), 2u);
  EXPECT_EQ(o.Blocks[0].Role, "setup header");
  EXPECT_EQ(o.Blocks[1].Role, "manifest");
  EXPECT_EQ(o.Entries.size(), 5u);
}

// A path of any length: inspect reads through a source of its own, not the stub's 255
// characters. So does demo-setup, given the same file by such a path.
TEST_F(Inspect, AFileWhosePathIsLongerThanTheStubsLimitIsInspectedAndInstalled) {
  std::string folder = dir.Path();
  while (folder.size() < 400) folder += "/" + std::string(60, 'p');
  fs::create_directories(folder);
  const std::string deep = folder + "/dist.bin";
  ASSERT_GT(deep.size(), 400u);
  fs::copy_file(dist, deep);
  const TInspectOutcome o = InspectInProcess(deep);
  ASSERT_EQ(o.Code, 0) << o.Problem->What;
  EXPECT_EQ(o.Entries.size(), 5u);
  const std::string target = dir.File("installed");
  const TRunResult r = RunProgram({DemoSetupPath(), "/SL", deep, std::to_string(table.Offset0),
                                   std::to_string(table.Offset1), "/DIR=" + target});
  EXPECT_EQ(r.ExitCode, 0) << r.Err;
  EXPECT_EQ(Snapshot(target), Snapshot(dir.File("tree")));
}

TEST_F(Inspect, EveryByteFlippedBehindTheStubIsFoundInItsRegion) {
  // The stub carries no checksum; everything behind it does.
  for (size_t at = table.Offset1; at < file.size(); ++at) {
    TBytes bytes = file;
    bytes[at] ^= 0xFF;
    const TInspectOutcome o = InspectBytes(bytes);
    ASSERT_EQ(o.Code, 1) << "byte " << at << " in the " << RegionOf(at);
    ASSERT_TRUE(o.Problem.has_value());
    EXPECT_EQ(o.Problem->Region, RegionOf(at)) << "byte " << at << ": " << o.Problem->Field << ": " << o.Problem->What;
  }
}

TEST_F(Inspect, ACutAtEveryRegionBoundaryOrAByteAppendedIsFoundAtTheOffsetTable) {
  const TInspectOutcome sound = InspectInProcess(dist);
  std::vector<size_t> cuts = {0, 1, 39, 40, table.Offset1, table.OffsetEXE, table.Offset0, table.Offset0 + 8u,
                              file.size() - OffsetTableSize, file.size() - 1};
  for (const distpack::TBlockInfo& b : sound.Blocks) cuts.push_back(b.At);
  for (size_t cut : cuts) {
    const TInspectOutcome o = InspectBytes(TBytes(file.begin(), file.begin() + static_cast<long>(cut)));
    ASSERT_EQ(o.Code, 1) << cut;
    EXPECT_EQ(o.Problem->Region, "offset table") << cut << ": " << o.Problem->What;
  }
  TBytes longer = file;
  longer.push_back(0);
  const TInspectOutcome o = InspectBytes(longer);
  ASSERT_EQ(o.Code, 1);
  EXPECT_EQ(o.Problem->Region, "offset table");
  EXPECT_EQ(o.Problem->Field, "ID");
}

TEST_F(Inspect, TheProblemNamesTheOffsetTheStoredAndTheComputedValue) {
  const uint64_t t = file.size() - OffsetTableSize;
  {
    TBytes bytes = file;
    PutLE32(bytes.data() + t + 12, table.TotalSize + 5);
    const TInspectOutcome o = InspectBytes(bytes);
    EXPECT_EQ(o.Problem->Field, "TotalSize");
    EXPECT_EQ(o.Problem->At, t + 12);
    EXPECT_EQ(o.Problem->Stored, std::to_string(table.TotalSize + 5));
    EXPECT_EQ(o.Problem->Computed, std::to_string(file.size()));
  }
  {
    TBytes bytes = file;
    PutLE32(bytes.data() + t + 28, table.AdlerEXE ^ 0x10);
    const TInspectOutcome o = InspectBytes(bytes);
    EXPECT_EQ(o.Problem->Region, "offset table");
    EXPECT_EQ(o.Problem->Field, "AdlerEXE");
    char stored[16], computed[16];
    std::snprintf(stored, sizeof stored, "0x%08x", table.AdlerEXE ^ 0x10);
    std::snprintf(computed, sizeof computed, "0x%08x", table.AdlerEXE);
    EXPECT_EQ(o.Problem->Stored, stored);
    EXPECT_EQ(o.Problem->Computed, computed);
  }
  {
    const TInspectOutcome sound = InspectInProcess(dist);
    const uint64_t block1 = sound.Blocks[1].At;
    TBytes bytes = file;
    bytes[block1] ^= 1;  // its HeaderAdler
    const TInspectOutcome o = InspectBytes(bytes);
    EXPECT_EQ(o.Problem->Region, "setup data");
    EXPECT_EQ(o.Problem->At, block1);
    EXPECT_EQ(o.Problem->Field, "block 1 HeaderAdler");
    EXPECT_NE(o.Problem->Stored, o.Problem->Computed);
  }
  {
    // The file data's stream ends where the setup program begins, with its checksum, which
    // zlib checks as soon as "z", the last file, is inflated.
    TBytes bytes = file;
    bytes[table.OffsetEXE - 1] ^= 0x20;
    const TInspectOutcome o = InspectBytes(bytes);
    EXPECT_EQ(o.Problem->Region, "file-data area");
    EXPECT_EQ(o.Problem->Field, "file \"z\"");
    EXPECT_EQ(o.Problem->At, table.OffsetEXE);
    EXPECT_NE(o.Problem->What.find("cannot be inflated"), std::string::npos) << o.Problem->What;
  }
  {
    // A sound stream whose last file's checksum the manifest gives wrong.
    const TBytes data = {'a', 'b', 'c', 'z', 'z'};
    writer::WriteFileBytes(damaged, CraftedDistribution({{manifest::TKind::File, 0644, "a", 0, 3, writer::Adler32({'a', 'b', 'c'})},
                                                         {manifest::TKind::File, 0644, "z", 3, 2, 0x12345678}},
                                                        data));
    const TInspectOutcome o = InspectInProcess(damaged);
    EXPECT_EQ(o.Problem->Region, "file-data area");
    EXPECT_EQ(o.Problem->Field, "file \"z\"");
    EXPECT_EQ(o.Problem->Stored, "0x12345678");
    EXPECT_EQ(o.Problem->Computed, distpack::Hex32(writer::Adler32({'z', 'z'})));
  }
}

TEST_F(Inspect, HostileSizesAreRefusedWithoutAllocatingThem) {
  struct TCase {
    const char* Name;
    std::function<void(writer::TDistPlan&)> Damage;
    const char* Region;
    const char* Field;
  };
  const std::vector<TCase> cases = {
      {"block content beyond 16 bits",
       [](writer::TDistPlan& s) {
         writer::TBlockPlan b;
         b.Content = TBytes(10, 1);
         b.UncompressedSize = 0xFFFFFFF0u;
         s.Blocks[0] = writer::EncodeDataBlock(b);
       },
       "setup data", "block 0 UncompressedSize"},
      {"stored block longer than the file",
       [](writer::TDistPlan& s) {
         writer::TBlockPlan b;
         b.Content = TBytes(10, 1);
         b.Stored = true;
         b.UncompressedSize = 60000;
         s.Blocks[0] = writer::EncodeDataBlock(b);
       },
       "setup data", "block 0"},
      {"setup program claimed to be 4 GiB", [](writer::TDistPlan& s) { s.UncompressedSizeEXE = 0xFFFFFFFFu; },
       "offset table", "UncompressedSizeEXE"},
      {"stream beyond the file", [](writer::TDistPlan& s) { s.CompressedSizeEXE = 0xFFFFFFF0u; }, "offset table",
       "CompressedSizeEXE"},
      {"setup data beyond the file", [](writer::TDistPlan& s) { s.Offset0 = 0xFFFFFFF0u; }, "offset table", "Offset0"},
      {"a header string running past its block",
       [](writer::TDistPlan& s) {
         TBytes content = writer::EncodeSetupHeader({});
         PutLE32(content.data() + 4, 60000);
         writer::TBlockPlan b;
         b.Content = content;
         s.Blocks[0] = writer::EncodeDataBlock(b);
       },
       "setup data", "setup header string 2"},
  };
  for (const TCase& c : cases) {
    writer::TDistPlan plan = writer::SimpleDistribution(TBytes(100, 7), TBytes(1000, 'p'), "Hostile");
    c.Damage(plan);
    const TInspectOutcome o = InspectBytes(writer::BuildDistribution(plan));
    ASSERT_EQ(o.Code, 1) << c.Name;
    EXPECT_EQ(o.Problem->Region, c.Region) << c.Name << ": " << o.Problem->What;
    EXPECT_EQ(o.Problem->Field, c.Field) << c.Name << ": " << o.Problem->What;
  }
}

// zlib's result code, not the message's text, tells a stream cut short by its stated size.
TEST_F(Inspect, AStreamCutShortByItsStatedSizeIsNamedSo) {
  writer::TDistPlan plan = writer::SimpleDistribution(TBytes(100, 7), TBytes(1000, 'p'), "Cut");
  writer::TBlockPlan b;
  b.Content = writer::EncodeSetupHeader({});
  b.CompressedSize = static_cast<uint32_t>(writer::ZlibCompress(b.Content).size() - 1);
  plan.Blocks[0] = writer::EncodeDataBlock(b);
  const TInspectOutcome o = InspectBytes(writer::BuildDistribution(plan));
  ASSERT_EQ(o.Code, 1);
  EXPECT_EQ(o.Problem->Field, "block 0 stream");
  EXPECT_NE(o.Problem->What.find("corrupted; the stream is cut short by its stated size"), std::string::npos) << o.Problem->What;

  // A stream that asks for a preset dictionary fails with another code: nothing is said of its size.
  b.CompressedSize.reset();
  b.Stream = writer::ZlibCompress(b.Content, 9, "dictionary");
  plan.Blocks[0] = writer::EncodeDataBlock(b);
  const TInspectOutcome d = InspectBytes(writer::BuildDistribution(plan));
  ASSERT_EQ(d.Code, 1);
  EXPECT_NE(d.Problem->What.find("corrupted; the stream asks for a preset dictionary)"), std::string::npos)
      << d.Problem->What;
  EXPECT_EQ(d.Problem->What.find("cut short"), std::string::npos) << d.Problem->What;
}

TEST_F(Inspect, RegionsInAnotherOrderPassAsTheLoaderAcceptsThem) {
  writer::TDistPlan plan =
      writer::SimpleDistribution(stub_fixtures::ElfStub(stub_fixtures::kElfMachine), ScriptProgram(1000), "Reordered");
  plan.FileData = TBytes(77, 'f');
  plan.Order = {writer::TRegion::SetupData, writer::TRegion::SetupProgram, writer::TRegion::FileData};
  const TInspectOutcome o = InspectBytes(writer::BuildDistribution(plan));
  EXPECT_EQ(o.Code, 0) << o.Problem->What;
}

TEST_F(Inspect, RandomDamageNeverCrashes) {
  std::mt19937 rng(12345);
  for (int round = 0; round < 400; ++round) {
    TBytes bytes = file;
    const int hits = 1 + static_cast<int>(rng() % 6);
    for (int i = 0; i < hits; ++i) bytes[table.Offset1 + rng() % (bytes.size() - table.Offset1)] = static_cast<uint8_t>(rng());
    if (round % 4 == 0) bytes.resize(rng() % bytes.size());
    const TInspectOutcome o = InspectBytes(bytes);
    EXPECT_TRUE(o.Code == 0 || o.Code == 1);
    if (o.Code == 1) {
      EXPECT_FALSE(o.Problem->What.empty());
    }
  }
}

// A distribution file behind a PE stub, signed as a signing tool signs it: the certificate
// table is listed, the distribution file ends before it and its padding, and bytes changed
// around it are found where they lie.
TEST_F(Inspect, ASignedFileListsItsCertificateTableAndIsCheckedByTheLoadersRule) {
  using namespace pe_fixtures;
  // A Windows stub with the mark, and a PE setup program for its machine.
  writer::WriteFileBytes(dir.File("pe-stub"), stub_fixtures::WindowsStub(stub_fixtures::kPeMachine));
  writer::WriteFileBytes(dir.File("pe-program"), stub_fixtures::PeStub(stub_fixtures::kPeMachine, ".text"));
  // 3 bytes of file data, for a file a signing tool pads.
  writer::WriteFileBytes(dir.File("pe-data"), {1, 2, 3});
  const std::string unsignedDist = dir.File("unsigned.exe");
  BuildInProcess({"build", "-o", unsignedDist, "--app-name", "Signed", "--setup", dir.File("pe-program"), "--stub",
                  dir.File("pe-stub"), "--file-data", dir.File("pe-data")});
  const TBytes bare = writer::ReadFileBytes(unsignedDist);
  const uint32_t padding = (8 - bare.size() % 8) % 8;
  ASSERT_NE(padding, 0u) << "the file data's size is chosen for a padded file";
  const uint32_t tableAt = static_cast<uint32_t>(bare.size() + padding);
  const TBytes signedFile = SignLikeATool(bare, kPe32Plus);

  TInspectOutcome o = InspectInProcess(unsignedDist);
  ASSERT_EQ(o.Code, 0) << o.Problem->What;
  EXPECT_EQ(o.End.Certificates.Kind, TPeKind::Pe32Plus);
  EXPECT_FALSE(o.End.Signed);
  EXPECT_TRUE(o.Certificates.empty());

  o = InspectBytes(signedFile);
  ASSERT_EQ(o.Code, 0) << o.Problem->What;
  EXPECT_TRUE(o.End.Signed);
  EXPECT_EQ(o.End.End, bare.size());
  EXPECT_EQ(o.End.Padding(), padding);
  ASSERT_EQ(o.Certificates.size(), 1u);
  EXPECT_EQ(o.Certificates[0].At, tableAt);
  EXPECT_EQ(o.Certificates[0].Length, 16u);
  ASSERT_GE(o.Regions.size(), 2u);
  const distpack::TRegionInfo& pad = o.Regions[o.Regions.size() - 2];
  const distpack::TRegionInfo& certificates = o.Regions.back();
  EXPECT_EQ(pad.Name, "signing padding");
  EXPECT_EQ(pad.At, bare.size());
  EXPECT_EQ(pad.Size, padding);
  EXPECT_EQ(certificates.Name, "certificate table");
  EXPECT_EQ(certificates.At, tableAt);
  EXPECT_EQ(certificates.Size, 16u);

  TBytes appended = signedFile;
  appended.push_back(0);
  TBytes padded = signedFile;
  padded[bare.size()] = 1;
  TBytes shortEntry = signedFile;
  shortEntry[tableAt] = 7;
  TBytes payloadByte = signedFile;
  payloadByte[TableOf(bare).OffsetEXE + 3] ^= 0x40;
  struct TCase {
    const char* Name;
    TBytes File;
    const char* Region;
    std::string Field;
    const char* Says;
  } cases[] = {
      {"a byte appended after signing", appended, "offset table", "ID",
       "does not close the file: bytes were appended after signing"},
      {"the file cut short after signing", TBytes(signedFile.begin(), signedFile.end() - 1), "offset table", "ID",
       "runs beyond the file's end"},
      {"a padding byte that is not zero", padded, "certificate table", "padding",
       "no offset table whose TotalSize says so ends at its start"},
      {"an entry shorter than its header", shortEntry, "certificate table", "entry at " + std::to_string(tableAt) + " dwLength",
       "shorter than its own header"},
      {"a payload byte flipped", payloadByte, "setup program", "stream", "cannot be inflated"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    o = InspectBytes(c.File);
    ASSERT_EQ(o.Code, 1);
    EXPECT_EQ(o.Problem->Region, c.Region) << o.Problem->What;
    EXPECT_EQ(o.Problem->Field, c.Field) << o.Problem->What;
    EXPECT_NE(o.Problem->What.find(c.Says), std::string::npos) << o.Problem->What;
  }

  writer::WriteFileBytes(damaged, signedFile);
  TRunResult r = RunDistpack({"inspect", damaged});
  EXPECT_EQ(r.ExitCode, 0) << r.Err;
  EXPECT_NE(r.Out.find("certificate table at " + std::to_string(tableAt) + ", 16 bytes (PE32+ header): closes the file; "
                       "the distribution file ends at " + std::to_string(bare.size())),
            std::string::npos)
      << r.Out;
  EXPECT_NE(r.Out.find("  entry at " + std::to_string(tableAt) +
                       ": dwLength 16, wRevision 0x0200, wCertificateType 0x0002 (PKCS#7 SignedData)"),
            std::string::npos)
      << r.Out;
  r = RunDistpack({"inspect", damaged, "--json"});
  EXPECT_EQ(r.ExitCode, 0) << r.Err;
  EXPECT_NE(r.Out.find("\"certificateTable\":{\"peHeader\":\"PE32+\",\"directory\":true,\"at\":" + std::to_string(tableAt) +
                       ",\"size\":16,\"closesFile\":true,\"distributionEnd\":" + std::to_string(bare.size()) +
                       ",\"padding\":" + std::to_string(padding) + "},\"certificates\":[{\"at\":" + std::to_string(tableAt) +
                       ",\"length\":16,\"revision\":512,\"certificateType\":2}],\"offsetTable\""),
            std::string::npos)
      << r.Out;
  r = RunDistpack({"inspect", dist, "--json"});
  EXPECT_NE(r.Out.find("\"certificateTable\":{\"peHeader\":null,\"directory\":false,\"at\":0,\"size\":0,"
                       "\"closesFile\":false,\"distributionEnd\":" + std::to_string(file.size()) +
                       ",\"padding\":0},\"certificates\":[],\"offsetTable\""),
            std::string::npos)
      << r.Out;
}

// What the stub is and whether it is one of ours, and what the setup program is and whether it
// can run behind the stub: named in both forms, and a stub without the mark or a setup program
// that cannot run is the problem.
TEST_F(Inspect, TheStubItsMarkAndWhetherTheSetupProgramRunsBehindItAreReported) {
  using namespace stub_fixtures;
  const TBytes loader = writer::ReadFileBytes(LoaderPath());
  const TBytes script = ScriptProgram(1000);
  const TBytes peProgram = PeStub(kPeMachine, ".text");
  const std::string elf = std::string("ELF, processor ") + (kElfMachine == 62 ? "x86-64 (e_machine 62)" : "aarch64 (e_machine 183)");
  const std::string elfJson = std::string("{\"format\":\"ELF\",\"machine\":") + std::to_string(kElfMachine) +
                              ",\"processor\":\"" + (kElfMachine == 62 ? "x86-64" : "aarch64") + "\"";
  const std::string mark = "\n  mark: setup loader 0.1.0\n", markJson = ",\"mark\":{\"version\":\"0.1.0\"}}";
  const std::string none = "\n  mark: none (not one of this project's stubs)\n", noneJson = ",\"mark\":null}";
  struct TCase {
    const char* Name;
    TBytes Stub, Program;
    std::string Text, Json;      // the stub's lines and its JSON member ("": not looked at)
    std::string Kind, KindJson;  // the setup program's kind line and its members
    const char* Region;           // of the problem; null for a sound file
    const char* Field;
  };
  const std::vector<TCase> cases = {
      {"the stand-in ELF stub, a script", ElfStub(kElfMachine), script, "stub: " + elf + mark, elfJson + markJson,
       "kind: a #! script", "\"format\":\"script\",\"machine\":null,\"processor\":\"unknown\"", nullptr, nullptr},
      {"the loader built here, a script", loader, script, "stub: " + elf + mark, elfJson + markJson, "kind: a #! script", "", nullptr,
       nullptr},
      {"the loader built here, an ELF for its processor", loader, ElfStub(kElfMachine), "stub: " + elf + mark, "",
       "kind: an ELF image for", "\"format\":\"ELF\"", nullptr, nullptr},
      {"a PE stub for aarch64, a PE program for aarch64", PeStub(0xaa64), PeStub(0xaa64, ".text"),
       "stub: PE, processor aarch64 (Machine 0xaa64)" + mark,
       "{\"format\":\"PE\",\"machine\":43620,\"processor\":\"aarch64\"" + markJson,
       "kind: a PE image for aarch64 (Machine 0xaa64)", "\"format\":\"PE\",\"machine\":43620,\"processor\":\"aarch64\"", nullptr,
       nullptr},
      {"a bare stub", TBytes(3000, 0x5a), script, "stub: no ELF or PE header, processor unknown" + none,
       "{\"format\":null,\"machine\":null,\"processor\":\"unknown\"" + noneJson, "kind: a #! script", "", "stub", "mark"},
      {"an ELF stub built elsewhere", ElfStub(kElfMachine, true, false, TBytes(40, 0)), script, "stub: " + elf + none,
       elfJson + noneJson, "", "", "stub", "mark"},
      {"a Windows program behind the Linux stub", ElfStub(kElfMachine), peProgram, "", "", "kind: a PE image for", "",
       "setup program", "kind"},
      {"a Linux program behind the Windows stub", PeStub(kPeMachine), ElfStub(kElfMachine), "", "", "kind: an ELF image for", "",
       "setup program", "kind"},
      {"an ELF program for another processor", ElfStub(kElfMachine), ElfStub(kElfMachine == 62 ? 183 : 62), "", "", "", "",
       "setup program", "kind"},
      {"a data file", ElfStub(kElfMachine), TBytes(1000, 'p'), "", "",
       "kind: neither an ELF nor a PE image nor a #! script", "\"format\":null,\"machine\":null", "setup program", "kind"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    writer::WriteFileBytes(damaged, writer::BuildDistribution(writer::SimpleDistribution(c.Stub, c.Program, "Kinds")));
    const TInspectOutcome o = InspectInProcess(damaged);
    if (c.Region == nullptr) {
      EXPECT_EQ(o.Code, 0) << o.Problem->What;
    } else {
      ASSERT_EQ(o.Code, 1);
      EXPECT_EQ(o.Problem->Region, c.Region) << o.Problem->What;
      EXPECT_EQ(o.Problem->Field, c.Field) << o.Problem->What;
    }
    TRunResult r = RunDistpack({"inspect", damaged});
    EXPECT_EQ(r.ExitCode, c.Region == nullptr ? 0 : 1) << r.Err;
    EXPECT_NE(r.Out.find(" bytes\n" + c.Text), std::string::npos) << r.Out;
    EXPECT_NE(r.Out.find("\n  " + c.Kind), std::string::npos) << r.Out;
    r = RunDistpack({"inspect", damaged, "--json"});
    if (!c.Json.empty()) {
      EXPECT_NE(r.Out.find(",\"stub\":" + c.Json + ","), std::string::npos) << r.Out;
    }
    EXPECT_NE(r.Out.find(c.KindJson), std::string::npos) << r.Out;
  }

  // The words: what the setup program is against what the stub runs.
  writer::WriteFileBytes(damaged, writer::BuildDistribution(writer::SimpleDistribution(ElfStub(kElfMachine), peProgram, "Kinds")));
  const TInspectOutcome o = InspectInProcess(damaged);
  ASSERT_TRUE(o.Problem.has_value());
  EXPECT_EQ(o.Problem->At, TableOf(writer::ReadFileBytes(damaged)).OffsetEXE);
  EXPECT_EQ(o.Problem->Stored, kPeMachine == 0x8664 ? "a PE image for x86-64 (Machine 0x8664)" : "a PE image for aarch64 (Machine 0xaa64)");
  EXPECT_EQ(o.Problem->Computed, "an " + std::string(kElfMachine == 62 ? "ELF image for x86-64 (e_machine 62)" : "ELF image for aarch64 (e_machine 183)") +
                                     " or a #! script");
  EXPECT_NE(o.Problem->What.find("cannot run behind the stub"), std::string::npos) << o.Problem->What;
}

// Names in UTF-8 read as themselves in the JSON, which a strict reader takes (nlohmann's checks
// UTF-8 as well); what is no text is escaped so that no reader takes it for a character: a
// control as the character it is, a byte that is no part of UTF-8 as a lone low surrogate. The
// text listing shows every byte outside printable ASCII as \xNN, as before.
TEST_F(Inspect, JsonGivesNamesInUtf8AndEscapesWhatIsNoText) {
  const std::string name = "Caf\xc3\xa9 \xe6\x97\xa5\xe6\x9c\xac", text = "tab\there\x1b[2J\xe2\x80\xae\"q\"";
  const std::string utf8 = dir.File("utf8.bin"), latin1 = dir.File("latin1.bin");
  BuildInProcess({"build", "-o", utf8, "--app-name", name, "--string", "2=" + text, "--setup", dir.File("program")});
  TRunResult r = RunDistpack({"inspect", utf8, "--json"});
  ASSERT_EQ(r.ExitCode, 0) << r.Err;
  EXPECT_NE(r.Out.find("\"strings\":[\"" + name + "\",\"tab\\there\\u001b[2J\\u202e\\\"q\\\"\","), std::string::npos)
      << r.Out;
  // The offset table's identifier is no text: it reads as in the text listing.
  EXPECT_NE(r.Out.find("\"id\":\"mKzWbG02\\\\x87eVx\""), std::string::npos) << r.Out;
  const nlohmann::json report = nlohmann::json::parse(r.Out);
  const nlohmann::json& strings = report["blocks"][0]["setupHeader"]["strings"];
  EXPECT_EQ(strings[0], name);
  EXPECT_EQ(strings[1], text);
  EXPECT_EQ(report["offsetTable"]["id"], "mKzWbG02\\x87eVx");
  r = RunDistpack({"inspect", utf8});
  EXPECT_NE(r.Out.find("AppName            \"Caf\\xc3\\xa9 \\xe6\\x97\\xa5\\xe6\\x9c\\xac\""), std::string::npos)
      << r.Out;

  BuildInProcess({"build", "-o", latin1, "--app-name", "Caf\xe9", "--setup", dir.File("program")});
  r = RunDistpack({"inspect", latin1, "--json"});
  ASSERT_EQ(r.ExitCode, 0) << r.Err;
  EXPECT_NE(r.Out.find("\"strings\":[\"Caf\\udce9\","), std::string::npos) << r.Out;
}

// Each entry's kind in both forms: a file with its place in the inflated data, a link with its
// target; the manifest's sizes of the data inflated and of its stream.
TEST_F(Inspect, TheListingShowsEachEntrysKind) {
  const std::string tree = dir.File("linked");
  MakeTree(tree, {{"a.txt", {false, false, "alpha\n", 0644}},
                  {"d", {true, false, "", 0750}},
                  {"d/up", {false, true, "../a.txt", 0}}});
  const std::string linked = dir.File("linked.bin");
  BuildInProcess({"build", "-o", linked, "--app-name", "Linked", "--setup", dir.File("program"), "--files", tree});
  const TOffsetTable t = TableOf(writer::ReadFileBytes(linked));
  const std::string stream = std::to_string(t.OffsetEXE - t.Offset1);
  TRunResult r = RunDistpack({"inspect", linked});
  ASSERT_EQ(r.ExitCode, 0) << r.Err;
  EXPECT_NE(r.Out.find("3 entries in 1 blocks, 6 bytes of file data in a zlib stream of " + stream + " bytes\n"),
            std::string::npos)
      << r.Out;
  EXPECT_NE(r.Out.find("  file   0644 \"a.txt\", 6 bytes at 0, Adler-32 " + distpack::Hex32(writer::Adler32({'a', 'l', 'p', 'h', 'a', '\n'})) +
                       "\n  folder 0750 \"d\"\n  link   0777 \"d/up\" -> \"../a.txt\"\n"),
            std::string::npos)
      << r.Out;
  r = RunDistpack({"inspect", linked, "--json"});
  ASSERT_EQ(r.ExitCode, 0) << r.Err;
  const nlohmann::json report = nlohmann::json::parse(r.Out);
  EXPECT_EQ(report["blocks"][1]["manifest"]["streamSize"], t.OffsetEXE - t.Offset1);
  EXPECT_EQ(report["files"][0]["kind"], "file");
  EXPECT_EQ(report["files"][0]["offset"], 0);
  EXPECT_EQ(report["files"][1]["kind"], "folder");
  EXPECT_EQ(report["files"][2], nlohmann::json({{"kind", "link"}, {"path", "d/up"}, {"mode", 0777}, {"target", "../a.txt"}}));
}

TEST_F(Inspect, TheProgramReportsInTextAndJsonAndExitsOneOnAProblem) {
  TRunResult r = RunDistpack({"inspect", dist});
  EXPECT_EQ(r.ExitCode, 0) << r.Err;
  EXPECT_NE(r.Out.find("AppName            \"Small\""), std::string::npos) << r.Out;
  EXPECT_NE(r.Out.find("sound"), std::string::npos);
  r = RunDistpack({"inspect", dist, "--json"});
  EXPECT_EQ(r.ExitCode, 0);
  EXPECT_NE(r.Out.find("\"sound\":true,\"problem\":null}"), std::string::npos) << r.Out;

  TBytes bytes = file;
  bytes[table.OffsetEXE + 10] ^= 0xFF;
  writer::WriteFileBytes(damaged, bytes);
  r = RunDistpack({"inspect", damaged, "--json"});
  EXPECT_EQ(r.ExitCode, 1);
  EXPECT_NE(r.Out.find("\"sound\":false,\"problem\":{\"region\":\"setup program\",\"at\":" + std::to_string(table.OffsetEXE)),
            std::string::npos)
      << r.Out;
  EXPECT_NE(r.Err.find("problem in the setup program at offset " + std::to_string(table.OffsetEXE)), std::string::npos) << r.Err;

  r = RunDistpack({"inspect", dir.File("missing")});
  EXPECT_EQ(r.ExitCode, 1);
  EXPECT_NE(r.Err.find("cannot read the file"), std::string::npos) << r.Err;
  r = RunDistpack({"inspect"});
  EXPECT_EQ(r.ExitCode, 2);
}

}  // namespace
