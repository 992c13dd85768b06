// Where distpack finds a stub it is not given: the installed one under its prefix first, else
// the one beside it (a build tree).
#include <gtest/gtest.h>

#include <filesystem>
#include <stdexcept>

#include "tests/support/temp_dir.h"
#include "tools/distpack/stub_lookup.h"
#include "writer/dist_writer.h"

namespace {

namespace fs = std::filesystem;

TEST(StubLookup, TheInstalledStubComesFirstThenTheOneBeside) {
  struct TCase {
    const char* Name;
    std::vector<std::string> Files;  // under the prefix
    std::string Stub;
    std::string Found;  // under the prefix; empty: none is found
  };
  const std::vector<TCase> cases = {
      {"installed", {"lib/setup-loader/loader"}, "loader", "lib/setup-loader/loader"},
      {"installed over beside", {"lib/setup-loader/loader", "bin/loader"}, "loader", "lib/setup-loader/loader"},
      {"build tree", {"bin/loader"}, "loader", "bin/loader"},
      {"by its name", {"lib/setup-loader/loader", "lib/setup-loader/loader.exe"}, "loader.exe",
       "lib/setup-loader/loader.exe"},
      {"another processor's", {"lib/setup-loader/loader", "lib/setup-loader/loader-aarch64"},
       distpack::StubNameForArch("aarch64"), "lib/setup-loader/loader-aarch64"},
      {"a folder is no stub", {"lib/setup-loader/loader/x"}, "loader", ""},
      {"none", {"lib/setup-loader/demo-setup"}, "loader", ""},
  };
  for (const TCase& c : cases) {
    TTempDir prefix;
    for (const std::string& f : c.Files) {
      fs::create_directories(fs::path(prefix.File(f)).parent_path());
      writer::WriteFileBytes(prefix.File(f), {1, 2, 3});
    }
    const std::string own = prefix.File("bin/distpack");
    if (!c.Found.empty()) {
      EXPECT_EQ(distpack::FindStub(c.Stub, own, "../lib/setup-loader"), prefix.File(c.Found)) << c.Name;
      continue;
    }
    try {
      distpack::FindStub(c.Stub, own, "../lib/setup-loader");
      ADD_FAILURE() << c.Name << ": found one";
    } catch (const std::runtime_error& e) {
      const std::string what = e.what();
      EXPECT_NE(what.find(c.Stub + " in " + prefix.File("lib/setup-loader")), std::string::npos) << what;
      EXPECT_NE(what.find(prefix.File("bin")), std::string::npos) << what;
    }
  }
}

// demo-setup is found where the stubs are, and a missing one points to --setup.
TEST(StubLookup, DemoSetupIsFoundWhereTheStubsAre) {
  TTempDir prefix;
  fs::create_directories(prefix.File("lib/setup-loader"));
  writer::WriteFileBytes(prefix.File("lib/setup-loader/demo-setup.exe"), {1});
  const std::string own = prefix.File("bin/distpack");
  EXPECT_EQ(distpack::FindDemoSetup(distpack::WindowsDemoSetupName, own, "../lib/setup-loader"),
            prefix.File("lib/setup-loader/demo-setup.exe"));
  try {
    distpack::FindDemoSetup(distpack::PosixDemoSetupName, own, "../lib/setup-loader");
    ADD_FAILURE() << "found one";
  } catch (const std::runtime_error& e) {
    const std::string what = e.what();
    EXPECT_NE(what.find("found no demo-setup in " + prefix.File("lib/setup-loader")), std::string::npos) << what;
    EXPECT_NE(what.find("give one with --setup"), std::string::npos) << what;
  }
}

}  // namespace
