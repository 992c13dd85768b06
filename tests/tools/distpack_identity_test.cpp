// distpack build with a Windows stub: the distribution file's own icon and version information,
// its checksum, and the options refused where they cannot apply. The stub is the stand-in laid
// out as loader.exe is (tests/payload/stub_fixtures.h); tools of others read the real one in the
// cross build's checks (tests/e2e/wine/identity_check.sh).
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "payload/format.h"
#include "payload/pe_checksum.h"
#include "payload/pe_image.h"
#include "payload/pe_layout.h"
#include "tests/payload/resource_fixtures.h"
#include "tests/payload/stub_fixtures.h"
#include "tests/support/temp_dir.h"
#include "tests/tools/tool_fixture.h"
#include "writer/dist_writer.h"

namespace {

namespace fs = std::filesystem;
using namespace tool_test;

class DistpackIdentity : public ::testing::Test {
 protected:
  TTempDir dir;
  std::string stub = dir.File("loader.exe"), setup = dir.File("setup.exe"), icon = dir.File("app.ico");
  std::string out = dir.File("My Setup.exe");
  TBytes stubBytes = stub_fixtures::WindowsStub(stub_fixtures::kPeMachine);

  void SetUp() override {
    using namespace resource_fixtures;
    writer::WriteFileBytes(stub, stubBytes);
    writer::WriteFileBytes(setup, stub_fixtures::PeStub(stub_fixtures::kPeMachine, ".text"));
    writer::WriteFileBytes(icon, IconFile({{16, 16, 32, BitmapImage(16, 16, 32)}, {0, 0, 32, PngImage(256, 256)}}));
  }

  TRunResult Build(std::vector<std::string> more) {
    std::vector<std::string> args = {"build", "-o", out, "--app-name", "Démo App", "--setup", setup, "--stub", stub};
    args.insert(args.end(), more.begin(), more.end());
    return RunDistpack(args);
  }
};

std::vector<std::pair<std::string, std::string>> Strings(const TInspectOutcome& o) { return o.Resources.Strings; }

TEST_F(DistpackIdentity, TheFileCarriesItsIconAndEveryVersionKeyGivenAndTheChecksumOfItsBytes) {
  const TRunResult r = Build({"--icon", icon, "--product-name", "Demo Product", "--company", "Ünïcode Ltd 株式会社",
                              "--description", "The demo's setup", "--file-version", "1.2.3.4", "--product-version",
                              "2.0 beta", "--copyright", "© 2026", "--original-filename", "demo-setup.exe"});
  ASSERT_EQ(r.ExitCode, 0) << r.Err;
  const TInspectOutcome o = InspectInProcess(out);
  ASSERT_EQ(o.Code, 0) << o.Problem->What;
  ASSERT_TRUE(o.Resources.Pe);
  EXPECT_EQ(o.Resources.Problem, "");
  // The stub's own manifest stays; the icons and the version are the file's.
  EXPECT_EQ(o.Resources.Types, (std::vector<std::pair<std::string, uint32_t>>{
                                   {"RT_ICON", 2}, {"RT_GROUP_ICON", 1}, {"RT_VERSION", 1}, {"RT_MANIFEST", 1}}));
  EXPECT_EQ(o.Resources.FileVersion, "1.2.3.4");
  EXPECT_EQ(o.Resources.ProductVersion, "2.0.0.0");
  EXPECT_EQ(Strings(o), (std::vector<std::pair<std::string, std::string>>{{"CompanyName", "Ünïcode Ltd 株式会社"},
                                                                          {"FileDescription", "The demo's setup"},
                                                                          {"FileVersion", "1.2.3.4"},
                                                                          {"LegalCopyright", "© 2026"},
                                                                          {"OriginalFilename", "demo-setup.exe"},
                                                                          {"ProductName", "Demo Product"},
                                                                          {"ProductVersion", "2.0 beta"}}));
  ASSERT_EQ(o.Resources.Icons.size(), 1u);
  ASSERT_EQ(o.Resources.Icons[0].Images.size(), 2u);
  EXPECT_EQ(o.Resources.Icons[0].Images[0].Width, 16u);
  EXPECT_EQ(o.Resources.Icons[0].Images[1].Width, 256u);
  EXPECT_EQ(o.Resources.Icons[0].Images[1].Id, 2);

  // The stub's bytes up to its resources, the mark's section among them, are as they were;
  // the checksum is that of the whole file.
  const TBytes file = writer::ReadFileBytes(out);
  const TPeLayout layout = ReadPeLayout(ImageBytesOf(file.data(), static_cast<uint32_t>(file.size())));
  ASSERT_EQ(layout.Fault, TPeLayoutFault::None);
  const uint32_t rsrc = layout.Sections[2].PointerToRawData;
  EXPECT_EQ(std::string(layout.Sections[1].Name), ".slmark");
  EXPECT_TRUE(std::equal(file.begin() + 0x200, file.begin() + rsrc, stubBytes.begin() + 0x200));
  EXPECT_NE(layout.CheckSum, 0u);
  EXPECT_EQ(layout.CheckSum, PeChecksumOf(file.data(), file.size(), layout.OptionalAt + 64));
  EXPECT_EQ(o.Mark.Found, true);

  // The same inputs, the same bytes.
  fs::rename(out, dir.File("first.exe"));
  ASSERT_EQ(Build({"--icon", icon, "--product-name", "Demo Product", "--company", "Ünïcode Ltd 株式会社", "--description",
                   "The demo's setup", "--file-version", "1.2.3.4", "--product-version", "2.0 beta", "--copyright", "© 2026",
                   "--original-filename", "demo-setup.exe"})
                .ExitCode,
            0);
  EXPECT_EQ(writer::ReadFileBytes(out), writer::ReadFileBytes(dir.File("first.exe")));
}

TEST_F(DistpackIdentity, WithoutTheOptionsTheNamesComeFromTheApplicationAndTheOutput) {
  const TRunResult r = Build({});
  ASSERT_EQ(r.ExitCode, 0) << r.Err;
  const TInspectOutcome o = InspectInProcess(out);
  ASSERT_EQ(o.Code, 0) << o.Problem->What;
  EXPECT_EQ(o.Resources.Types, (std::vector<std::pair<std::string, uint32_t>>{{"RT_VERSION", 1}, {"RT_MANIFEST", 1}}));
  EXPECT_EQ(o.Resources.FileVersion, "0.0.0.0");
  EXPECT_EQ(Strings(o), (std::vector<std::pair<std::string, std::string>>{
                            {"FileDescription", "Démo App Setup"}, {"OriginalFilename", "My Setup.exe"}, {"ProductName", "Démo App"}}));
  EXPECT_TRUE(o.Resources.Icons.empty());
  // The file version alone is the product's too.
  ASSERT_EQ(Build({"--file-version", "3.0.0.1"}).ExitCode, 0);
  const TInspectOutcome v = InspectInProcess(out);
  EXPECT_EQ(v.Resources.ProductVersion, "3.0.0.1");
  EXPECT_EQ(Strings(v).back(), (std::pair<std::string, std::string>{"ProductVersion", "3.0.0.1"}));
}

TEST_F(DistpackIdentity, WhatCannotApplyIsRefusedAndNothingIsWritten) {
  using namespace resource_fixtures;
  const std::string elfStub = dir.File("loader"), cursor = dir.File("cursor.ico"), cut = dir.File("cut.ico");
  const std::string overlay = dir.File("overlay.exe"), noMark = dir.File("unmarked.exe");
  writer::WriteFileBytes(elfStub, stub_fixtures::ElfStub(stub_fixtures::kElfMachine));
  TBytes c = writer::ReadFileBytes(icon);
  PutLE16(c.data() + 2, 2);
  writer::WriteFileBytes(cursor, c);
  c = writer::ReadFileBytes(icon);
  c.resize(c.size() - 1);
  writer::WriteFileBytes(cut, c);
  TBytes o = stubBytes;
  o.push_back(0);
  writer::WriteFileBytes(overlay, o);
  struct TCase {
    const char* Name;
    std::vector<std::string> Args;  // after -o OUT --setup SETUP
    int Exit;
    std::string Says;
  } cases[] = {
      {"an icon for the Linux stub", {"--app-name", "x", "--icon", icon}, 2, "apply to a Windows stub: give --windows or --stub"},
      {"an icon for --stub-arch", {"--app-name", "x", "--stub-arch", "aarch64", "--company", "c"}, 2, "apply to a Windows stub"},
      {"a company for a Linux stub given by --stub", {"--app-name", "x", "--stub", elfStub, "--company", "c"}, 2,
       "apply to a Windows stub, and the stub " + elfStub + " is none"},
      {"a file version of three numbers", {"--app-name", "x", "--stub", stub, "--file-version", "1.2.3"}, 2,
       "--file-version takes A.B.C.D, four numbers from 0 to 65535, not 1.2.3"},
      {"a text that is no UTF-8", {"--app-name", "x", "--stub", stub, "--copyright", "\xa9 2026"}, 2,
       "--copyright takes UTF-8 text"},
      {"a company given twice", {"--app-name", "x", "--stub", stub, "--company", "a", "--company=b"}, 2, "--company is given twice"},
      {"an empty description", {"--app-name", "x", "--stub", stub, "--description", ""}, 2, "--description needs a value that is not empty"},
      {"a cursor for an icon", {"--app-name", "x", "--stub", stub, "--icon", cursor}, 1,
       "the icon " + cursor + " is no icon file (.ico)"},
      {"an icon cut short", {"--app-name", "x", "--stub", stub, "--icon", cut}, 1,
       "the icon " + cut + " image 2 of 2: it runs to"},
      {"a missing icon", {"--app-name", "x", "--stub", stub, "--icon", dir.File("none.ico")}, 1, "cannot read the icon"},
      {"an application name that is no UTF-8", {"--app-name", "caf\xe9", "--stub", stub}, 1, "give --product-name"},
      {"a stub with bytes behind its last section", {"--app-name", "x", "--stub", overlay}, 1,
       "the stub " + overlay + " carries 1 byte behind its last section"},
  };
  for (const TCase& k : cases) {
    SCOPED_TRACE(k.Name);
    std::vector<std::string> args = {"build", "-o", out, "--setup", setup};
    args.insert(args.end(), k.Args.begin(), k.Args.end());
    const TRunResult r = RunDistpack(args);
    EXPECT_EQ(r.ExitCode, k.Exit) << r.Err;
    EXPECT_NE(r.Err.find(k.Says), std::string::npos) << r.Err;
    EXPECT_FALSE(fs::exists(out));
  }
  // The icon may not be the output.
  const TRunResult r = RunDistpack({"build", "-o", icon, "--app-name", "x", "--setup", setup, "--stub", stub, "--icon", icon});
  EXPECT_EQ(r.ExitCode, 1);
  EXPECT_NE(r.Err.find("is the same file as the icon " + icon), std::string::npos) << r.Err;
}

// inspect lists what it finds in both forms; resources it cannot read are said, and are no
// problem of the file's: the loader never reads them.
TEST_F(DistpackIdentity, InspectListsTheResourcesInBothForms) {
  ASSERT_EQ(Build({"--icon", icon, "--company", "Ünï", "--file-version", "1.0.0.7"}).ExitCode, 0);
  const TRunResult text = RunDistpack({"inspect", out});
  ASSERT_EQ(text.ExitCode, 0) << text.Err;
  for (const std::string line : {"resources: RT_ICON 2, RT_GROUP_ICON 1, RT_VERSION 1, RT_MANIFEST 1\n",
                                 "  version: FileVersion 1.0.0.7, ProductVersion 1.0.0.7\n",
                                 "    \"CompanyName\"      \"\\xc3\\x9cn\\xc3\\xaf\"\n",
                                 "  icon 1: 16x16 32 bits, 256x256 32 bits\n"})
    EXPECT_NE(text.Out.find(line), std::string::npos) << line << text.Out;
  const TRunResult json = RunDistpack({"inspect", "--json", out});
  ASSERT_EQ(json.ExitCode, 0) << json.Err;
  for (const std::string member : {"\"resources\":{\"present\":true,\"types\":[{\"type\":\"RT_ICON\",\"count\":2},",
                                   "\"version\":{\"fileVersion\":\"1.0.0.7\",\"productVersion\":\"1.0.0.7\",\"strings\":{"
                                   "\"CompanyName\":\"Ünï\",",
                                   "\"icons\":[{\"name\":\"1\",\"images\":[{\"width\":16,\"height\":16,\"bitCount\":32,",
                                   "\"problem\":null}"})
    EXPECT_NE(json.Out.find(member), std::string::npos) << member << json.Out;

  // A tree whose root's one entry leads beyond its section.
  TBytes damaged = writer::ReadFileBytes(out);
  const TPeLayout layout = ReadPeLayout(ImageBytesOf(damaged.data(), static_cast<uint32_t>(damaged.size())));
  PutLE32(damaged.data() + layout.Sections[2].PointerToRawData + 20, 0x80100000);
  writer::WriteFileBytes(out, damaged);
  const TRunResult unreadable = RunDistpack({"inspect", out});
  EXPECT_EQ(unreadable.ExitCode, 0) << unreadable.Err;
  EXPECT_NE(unreadable.Out.find("resources:\n  unreadable: a resource directory runs past its section (at "), std::string::npos)
      << unreadable.Out;
}

}  // namespace
