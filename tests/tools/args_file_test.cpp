// Arguments files: what each line gives, what is refused with its line, and distpack build
// taking its arguments from one in place of --args-from.
#include <gtest/gtest.h>

#include "tests/support/temp_dir.h"
#include "tests/tools/tool_fixture.h"
#include "tools/distpack/args_file.h"
#include "tools/distpack/build_options.h"

namespace {

using namespace tool_test;

TEST(ArgsFile, EachLineIsOneArgumentWithItsTwoEscapes) {
  using TArgs = std::vector<std::string>;
  const struct {
    std::string Text;
    TArgs Args;
  } cases[] = {
      {"", {}},
      {"a", {"a"}},
      {"a\n", {"a"}},
      {"a\nb\n", {"a", "b"}},
      {"\n", {""}},
      {"a\n\nb\n", {"a", "", "b"}},
      {"a\\nb\n", {"a\nb"}},
      {"a\\\\nb\n", {"a\\nb"}},
      {"\\\\\\n\n", {"\\\n"}},
      {"a\r\n", {"a\r"}},
      {" x \"y\" 'z' $HOME `w` ; # \n", {" x \"y\" 'z' $HOME `w` ; # "}},
      {"x$<1:GEN>y\n", {"x$<1:GEN>y"}},
      {"\xc3\xa9\n", {"\xc3\xa9"}},
  };
  for (const auto& c : cases) EXPECT_EQ(distpack::DecodeArgsFile(c.Text, "f"), c.Args) << c.Text;
}

TEST(ArgsFile, AnythingElseIsRefusedWithItsLine) {
  const struct {
    std::string Text;
    std::string Says;
  } cases[] = {
      {"a\n\\t\n", "the arguments file f, line 2: a backslash stands for nothing here"},
      {"a\nb\\", "line 2: a backslash"},
      {"a\\ b\n", "line 1: a backslash"},
      {std::string("a\nb\0c\n", 6), "line 2: a NUL byte"},
  };
  for (const auto& c : cases) {
    try {
      distpack::DecodeArgsFile(c.Text, "f");
      ADD_FAILURE() << "decoded " << c.Text;
    } catch (const distpack::EUsage& e) {
      EXPECT_NE(std::string(e.what()).find(c.Says), std::string::npos) << e.what();
    }
  }
}

class ArgsFromFile : public ::testing::Test {
 protected:
  TTempDir dir;
  std::string out = dir.File("out.bin");
  std::string setup = dir.File("setup-program");
  std::string args = dir.File("args");

  void SetUp() override { writer::WriteFileBytes(setup, ScriptProgram(100)); }
  void Write(const std::string& text) { writer::WriteFileBytes(args, TBytes(text.begin(), text.end())); }
};

// What a shell, a build file or CMake would read in a text reaches the setup header as it is.
TEST_F(ArgsFromFile, TheArgumentsReachDistpackAsTheyStand) {
  const std::string name = "x\n  COMMAND = touch canary # \\n \"$HOME\" `id` ; $<1:GEN>";
  Write("--app-name\nx\\n  COMMAND = touch canary # \\\\n \"$HOME\" `id` ; $<1:GEN>\n--string\n2=\n--string\n3=a\r\n--setup\n" +
        setup + "\n");
  // Before and after the file, and in the form with "=".
  TRunResult r = RunDistpack({"build", "-o", out, "--args-from", args, "--no-prompt"});
  ASSERT_EQ(r.ExitCode, 0) << r.Err;
  TInspectOutcome o = InspectInProcess(out);
  ASSERT_EQ(o.Code, 0) << o.Problem->What;
  EXPECT_EQ(o.Strings, (std::vector<std::string>{name, "", "a\r", "", "", ""}));
  EXPECT_TRUE(o.DisablePrompt);
  r = RunDistpack({"build", "--args-from=" + args, "-o", out});
  ASSERT_EQ(r.ExitCode, 0) << r.Err;
  EXPECT_EQ(InspectInProcess(out).Strings[0], name);
}

TEST_F(ArgsFromFile, AFileThatCannotBeReadIsAUsageErrorThatNamesIt) {
  const std::string nested = dir.File("nested");
  writer::WriteFileBytes(nested, {'-', '-', 'n', 'o', '-', 'p', 'r', 'o', 'm', 'p', 't', '\n'});
  const struct {
    const char* Name;
    std::string Text;  // of the file; none: no file
    std::string Says;
  } cases[] = {
      {"no file", "", "cannot read the arguments file " + dir.File("args") + ": No such file or directory"},
      {"a bad escape", "-o\n" + out + "\n\\q\n", "the arguments file " + dir.File("args") + ", line 3: a backslash"},
      {"another file named in it", "--args-from\n" + nested + "\n", "--args-from in an arguments file"},
      {"an unknown argument in it", "--bogus\n", "unknown argument --bogus"},
      {"an empty line where a value must be", "--string\n\n", "--string takes N=TEXT"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    std::remove(args.c_str());
    if (!c.Text.empty()) Write(c.Text);
    const TRunResult r = RunDistpack({"build", "--args-from", args});
    EXPECT_EQ(r.ExitCode, 2);
    EXPECT_NE(r.Err.find(c.Says), std::string::npos) << r.Err;
    EXPECT_NE(r.Err.find("'distpack build --help'"), std::string::npos) << r.Err;
  }
  const TRunResult folder = RunDistpack({"build", "--args-from", dir.Path()});
  EXPECT_EQ(folder.ExitCode, 2);
  EXPECT_NE(folder.Err.find("it is not a regular file"), std::string::npos) << folder.Err;
}

}  // namespace
