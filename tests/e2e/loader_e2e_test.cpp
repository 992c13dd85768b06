// The whole run: real distribution files made by the fixture writer, the real loader binary,
// and a real setup program (record_setup) that records what it was given.
#include <gtest/gtest.h>

#include <limits.h>
#include <sched.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "host/posix/posix_aligned_writer.h"
#include "loader/exit_code.h"
#include "tests/support/posix/posix_test_support.h"
#include "tests/support/posix/run_program.h"
#include "tests/support/temp_dir.h"
#include "writer/dist_writer.h"

namespace {

// The prompt's line as a pipe or a file answers it: closed by the loader, since nothing echoes.
const std::string Prompt = "Setup: This will install My App. Do you wish to continue? [y/N] \n";
const std::string NotAskedBox =
    "Error: The question could not be asked, and nothing was installed. Start the setup with /SP- to install "
    "without asking.\n";
const std::string CorruptedBox = "Error: The setup files are corrupted. Please obtain a new copy of the program.\n";
const std::string CannotExecuteBox = "Error: Unable to execute file in the temporary directory. Setup aborted.\n";
const std::string CannotCreateBox = "Error: Unable to create a temporary file. Setup aborted.\n";

const writer::TBytes& LoaderBytes() {
  static const writer::TBytes bytes = writer::ReadFileBytes(LOADER_PATH);
  return bytes;
}

const writer::TBytes& RecordSetupBytes() {
  static const writer::TBytes bytes = writer::ReadFileBytes(RECORD_SETUP_PATH);
  return bytes;
}

std::string RealPath(const std::string& path) {
  char real[PATH_MAX];
  return ::realpath(path.c_str(), real) != nullptr ? std::string(real) : path;
}

using TEnv = std::map<std::string, std::string>;

class LoaderRun : public ::testing::Test {
 protected:
  void SetUp() override {
    UseTmpDir(Root.File("tmp"));
  }

  void UseTmpDir(const std::string& path) {
    TmpDir = path;
    ASSERT_EQ(::mkdir(TmpDir.c_str(), 0700), 0);
  }

  writer::TDistPlan Plan(bool disablePrompt = false) {
    return writer::SimpleDistribution(LoaderBytes(), RecordSetupBytes(), "My App", disablePrompt);
  }

  // Writes the distribution file at relPath under the test's folder (made as needed).
  std::string Make(const writer::TDistPlan& plan, TOffsetTable* layout = nullptr,
                   const std::string& relPath = "setup.exe") {
    std::string path = Root.Path();
    size_t from = 0;
    for (size_t slash; (slash = relPath.find('/', from)) != std::string::npos; from = slash + 1) {
      path += '/';
      path.append(relPath, from, slash - from);
      ::mkdir(path.c_str(), 0700);
    }
    path += '/';
    path.append(relPath, from);
    writer::WriteFileBytes(path, writer::BuildDistribution(plan, layout), true);
    return path;
  }

  // The options that run the loader with standard input stdinText, and its environment this
  // one with TMPDIR, RECORD_FILE and the given variables set (and no SETUP_EXIT or SETUP_MODE
  // but those given).
  TRunOptions Options(const std::string& stdinText, TEnv env) {
    TRunOptions o;
    o.Stdin = stdinText;
    o.Env = std::move(env);
    o.Env["TMPDIR"] = TmpDir;
    o.Env["RECORD_FILE"] = Root.File("record");
    o.Unset = {"SETUP_EXIT", "SETUP_MODE"};
    return o;
  }

  static std::vector<std::string> Argv(const std::string& path, const std::vector<std::string>& args) {
    std::vector<std::string> argv = {path};
    argv.insert(argv.end(), args.begin(), args.end());
    return argv;
  }

  TRunResult Run(const std::string& path, const std::vector<std::string>& args, const std::string& stdinText = "",
                 TEnv env = {}) {
    return RunProgram(Argv(path, args), Options(stdinText, std::move(env)));
  }

  // What the setup program recorded: its view of its own file, then its argv; empty when it
  // did not run.
  std::vector<std::string> Recorded() {
    std::string text = ReadText(Root.File("record"));
    std::vector<std::string> items;
    for (size_t from = 0, nul; (nul = text.find('\0', from)) != std::string::npos; from = nul + 1)
      items.push_back(text.substr(from, nul - from));
    return items;
  }

  bool WaitForRecord() {
    timespec step{0, 2000000};
    for (int i = 0; i < 5000; ++i) {
      if (::access(Root.File("record").c_str(), F_OK) == 0) return true;
      ::nanosleep(&step, nullptr);
    }
    return false;
  }

  TTempDir Root;
  std::string TmpDir;
};

}  // namespace

TEST_F(LoaderRun, TheSetupProgramGetsItsExactArgvAndNothingIsLeftBehind) {
  struct Row {
    std::optional<uint32_t> Offset1;
    std::string Offset1Text;  // empty: the real position
  } rows[] = {{std::nullopt, ""}, {0xFFFFFFFFu, "-1"}, {0x80000000u, "-2147483648"}};
  for (const Row& r : rows) {
    writer::TDistPlan plan = Plan();
    plan.Offset1 = r.Offset1;
    TOffsetTable layout{};
    std::string dist = Make(plan, &layout);
    ::unlink(Root.File("record").c_str());

    TRunResult result = Run(dist, {"/SP-", "a b", "c\td", "last"});
    EXPECT_EQ(result.ExitCode, 0);
    EXPECT_EQ(result.Err, "");
    EXPECT_EQ(result.Out, "");
    std::vector<std::string> rec = Recorded();
    ASSERT_EQ(rec.size(), 10u) << r.Offset1Text;
    // The program ran from its own file, private to this user, inside $TMPDIR.
    EXPECT_EQ(rec[0], "mode=700");
    const std::string& self = rec[1];
    EXPECT_EQ(self.substr(0, TmpDir.size() + 4), TmpDir + "/INS");
    EXPECT_EQ(self.substr(self.rfind('/'), 4), "/INS");
    std::string offset1 = r.Offset1Text.empty() ? std::to_string(layout.Offset1) : r.Offset1Text;
    EXPECT_EQ(std::vector<std::string>(rec.begin() + 2, rec.end()),
              (std::vector<std::string>{"/SL", RealPath(dist), std::to_string(layout.Offset0), offset1, "/SP-",
                                        "a b", "c\td", "last"}));
    EXPECT_TRUE(Entries(TmpDir).empty());
  }
}

TEST_F(LoaderRun, PromptAnswers) {
  std::string dist = Make(Plan());
  struct Row {
    std::string Input;
    bool Runs;
  } rows[] = {{"y\n", true},  {"Y\n", true},  {"yes please\n", true}, {"y", true},
              {"n\n", false}, {"\n", false}, {"x\ny\n", false}};
  for (const Row& r : rows) {
    ::unlink(Root.File("record").c_str());
    TRunResult result = Run(dist, {}, r.Input);
    EXPECT_EQ(result.ExitCode, 0) << r.Input;
    EXPECT_EQ(result.Err, Prompt) << r.Input;
    EXPECT_EQ(result.Out, "");
    EXPECT_EQ(!Recorded().empty(), r.Runs) << r.Input;
    EXPECT_TRUE(Entries(TmpDir).empty()) << r.Input;
  }
}

TEST_F(LoaderRun, SwitchSpellings) {
  std::string dist = Make(Plan());
  struct Row {
    std::vector<std::string> Args;
    bool Prompted;
  } rows[] = {
      {{"/SP-"}, false},   {{"/sp-"}, false}, {{"/sP-"}, false},  {{"/S\"P\"-"}, false}, {{"\"/SP-\""}, false},
      {{"x", "/SP-"}, false}, {{"-SP-"}, true}, {{"/SP"}, true},  {{"/SP-x"}, true},     {{"//SP-"}, true},
      {{"/SP -"}, true},
  };
  for (const Row& r : rows) {
    ::unlink(Root.File("record").c_str());
    // End of input asks nothing when a prompt is shown.
    TRunResult result = Run(dist, r.Args, "");
    EXPECT_EQ(result.ExitCode, r.Prompted ? ExitNotAsked : 0) << r.Args.back();
    EXPECT_EQ(result.Err, r.Prompted ? Prompt + NotAskedBox : "") << r.Args.back();
    EXPECT_EQ(Recorded().empty(), r.Prompted) << r.Args.back();
    EXPECT_TRUE(Entries(TmpDir).empty());
  }
}

TEST_F(LoaderRun, DisableStartupPromptWinsOverTheCommandLine) {
  std::string dist = Make(Plan(true));
  for (const std::vector<std::string>& args : {std::vector<std::string>{}, std::vector<std::string>{"-SP-"}}) {
    ::unlink(Root.File("record").c_str());
    // A No is waiting, should the prompt be asked after all.
    TRunResult result = Run(dist, args, "n\n");
    EXPECT_EQ(result.ExitCode, 0);
    EXPECT_EQ(result.Err, "");
    EXPECT_FALSE(Recorded().empty());
  }
}

TEST_F(LoaderRun, ADamagedSetupProgramIsNeverRunAndLeavesNoFile) {
  writer::TBytes stream = writer::ZlibCompress(RecordSetupBytes());
  writer::TBytes flipped = stream;
  flipped[flipped.size() / 2] ^= 0xFF;
  writer::TDistPlan damagedStream = Plan(true);
  damagedStream.SetupStream = flipped;
  writer::TDistPlan wrongAdler = Plan(true);
  wrongAdler.AdlerEXE = writer::Adler32(RecordSetupBytes()) ^ 1;
  writer::TDistPlan tooLong = Plan(true);
  tooLong.UncompressedSizeEXE = static_cast<uint32_t>(RecordSetupBytes().size() - 1);

  for (const writer::TDistPlan* plan : {&damagedStream, &wrongAdler, &tooLong}) {
    TRunResult result = Run(Make(*plan), {});
    EXPECT_EQ(result.ExitCode, 1);
    EXPECT_EQ(result.Err, CorruptedBox);
    EXPECT_TRUE(Recorded().empty());
    EXPECT_TRUE(Entries(TmpDir).empty());
  }
}

TEST_F(LoaderRun, PathsWithBlanks) {
  struct Row {
    std::string Dist, Tmp;
  } rows[] = {
      {"dir with blanks/my setup.exe", "tmp"},
      {"plain/setup.exe", "tmp with blanks"},
      {"a\tb/c d.exe", "t\tmp"},
  };
  for (const Row& r : rows) {
    if (r.Tmp != "tmp") UseTmpDir(Root.File(r.Tmp));
    std::string dist = Make(Plan(true), nullptr, r.Dist);
    ::unlink(Root.File("record").c_str());
    TRunResult result = Run(dist, {"tail"});
    EXPECT_EQ(result.ExitCode, 0) << r.Dist;
    EXPECT_EQ(result.Err, "") << r.Dist;
    std::vector<std::string> rec = Recorded();
    ASSERT_EQ(rec.size(), 7u) << r.Dist;
    EXPECT_EQ(rec[0], "mode=700");
    EXPECT_EQ(rec[1].substr(0, TmpDir.size() + 4), TmpDir + "/INS");
    EXPECT_EQ(rec[3], RealPath(dist));
    EXPECT_EQ(rec[6], "tail");
    EXPECT_TRUE(Entries(TmpDir).empty());
  }
}

TEST_F(LoaderRun, ASetupProgramThatCannotStart) {
  const char junk[] = "this is not a program\n\x01\x02\x03\xFE\xFF";
  writer::TDistPlan plan = Plan(true);
  plan.SetupProgram = writer::TBytes(junk, junk + sizeof junk - 1);
  TRunResult result = Run(Make(plan), {});
  EXPECT_EQ(result.ExitCode, 1);
  EXPECT_EQ(result.Err, CannotExecuteBox);
  EXPECT_EQ(result.Out, "");
  EXPECT_TRUE(Entries(TmpDir).empty());
}

TEST_F(LoaderRun, TmpdirThatCannotHoldTheFile) {
  std::string dist = Make(Plan(true));
  TmpDir = Root.File("missing");
  TRunResult result = Run(dist, {});
  EXPECT_EQ(result.ExitCode, 1);
  EXPECT_EQ(result.Err, CannotCreateBox);
  EXPECT_TRUE(Recorded().empty());
}

TEST_F(LoaderRun, TheSetupProgramsExitCodeIsPassedOn) {
  std::string dist = Make(Plan(true));
  struct Row {
    TEnv Env;
    int Expected;
  } rows[] = {
      {{{"SETUP_EXIT", "0"}}, 0},
      {{{"SETUP_EXIT", "1"}}, 1},
      {{{"SETUP_EXIT", "42"}}, 42},
      {{{"SETUP_EXIT", "255"}}, 255},
      {{{"SETUP_MODE", "kill"}}, 128 + SIGUSR1},
  };
  for (const Row& r : rows) {
    ::unlink(Root.File("record").c_str());
    TRunResult result = Run(dist, {}, "", r.Env);
    EXPECT_EQ(result.ExitCode, r.Expected);
    EXPECT_EQ(result.Err, "");
    EXPECT_FALSE(Recorded().empty());
    EXPECT_TRUE(Entries(TmpDir).empty());
  }
}

TEST_F(LoaderRun, SignalsWhileTheSetupProgramRuns) {
  std::string dist = Make(Plan(true));
  struct Row {
    TEnv Env;
    int Expected;
  } rows[] = {
      // The program catches SIGTERM and ends as it likes: the loader waited for it.
      {{{"SETUP_MODE", "wait-term"}, {"SETUP_EXIT", "77"}}, 77},
      // The program ends by SIGTERM.
      {{{"SETUP_MODE", "wait"}}, 128 + SIGTERM},
  };
  for (const Row& r : rows) {
    ::unlink(Root.File("record").c_str());
    TRunningProgram loader(Argv(dist, {}), Options("", r.Env));
    ASSERT_TRUE(WaitForRecord());
    // Interrupt and quit sent to the loader alone are ignored; SIGTERM reaches the program.
    ::kill(loader.Pid(), SIGINT);
    ::kill(loader.Pid(), SIGQUIT);
    ::kill(loader.Pid(), SIGTERM);
    TRunResult result = loader.Finish();
    EXPECT_EQ(result.ExitCode, r.Expected);
    EXPECT_EQ(result.Err, "");
    EXPECT_TRUE(Entries(TmpDir).empty());
  }
}

TEST_F(LoaderRun, LinksPlantedInTmpdirDoNotMatter) {
  std::string victim = Root.File("victim");
  ASSERT_EQ(::mkdir(victim.c_str(), 0700), 0);
  WriteText(victim + "/file", "precious");
  std::vector<std::string> planted = {"INS", "INS0000.tmp", "INSXXXXXX"};
  for (const std::string& name : planted) ASSERT_EQ(::symlink(victim.c_str(), (TmpDir + "/" + name).c_str()), 0);
  ASSERT_EQ(::symlink((victim + "/file").c_str(), (TmpDir + "/INSfile").c_str()), 0);
  planted.push_back("INSfile");

  TRunResult result = Run(Make(Plan(true)), {});
  EXPECT_EQ(result.ExitCode, 0);
  EXPECT_EQ(result.Err, "");
  std::vector<std::string> rec = Recorded();
  ASSERT_GE(rec.size(), 2u);
  EXPECT_EQ(rec[0], "mode=700");
  EXPECT_EQ(Entries(TmpDir), planted);
  EXPECT_EQ(Entries(victim), std::vector<std::string>{"file"});
  EXPECT_EQ(ReadText(victim + "/file"), "precious");
}

namespace {

const std::string DiskFullBox = "Error: Disk full.\n";
const size_t Page = static_cast<size_t>(::sysconf(_SC_PAGESIZE));
// The boundaries of the POSIX host's writes.
const size_t Unit = std::max(AlignedWriteUnit, Page);

// Whole units that hold the recording setup program with room to spare: the sizes below are
// this many units and a little more or less.
size_t ProgramUnits() { return (RecordSetupBytes().size() + Unit - 1) / Unit + 1; }

// The recording setup program, padded to Size bytes with a tail that it never reads.
writer::TBytes SetupProgramOfSize(size_t size) {
  writer::TBytes program = RecordSetupBytes();
  for (size_t i = program.size(); i < size; ++i) program.push_back(static_cast<uint8_t>(i * 7 + i / 4099));
  return program;
}

}  // namespace

// The temporary file is written in whole units and its last bytes at the close: a file-size
// limit met by any of those writes is the error box "Disk full.", nothing is run and nothing is
// left, wherever the limit falls against the units.
TEST_F(LoaderRun, AFileSizeLimitAroundWriteBoundariesEndsInDiskFull) {
  const size_t units = ProgramUnits(), size = units * Unit + 1000;
  writer::TDistPlan plan = Plan(true);
  plan.SetupProgram = SetupProgramOfSize(size);
  const std::string dist = Make(plan);
  struct Row {
    size_t Limit;
    bool Runs;
  } rows[] = {
      {size, true},               // the program's size: it fits exactly
      {size - 1, false},          // only the last write, at the close, meets the limit
      {units * Unit + 1, false},  // the same, one byte of it placed
      {units * Unit, false},      // every whole unit is written, none of the rest
      {units * Unit - 1, false},  // the last whole-unit write meets it
      {Page, false},              // the first write meets it
  };
  for (const Row& r : rows) {
    ::unlink(Root.File("record").c_str());
    TRunOptions options = Options("", {});
    options.FileSizeLimit = r.Limit;
    TRunResult result = RunProgram(Argv(dist, {}), options);
    EXPECT_EQ(result.ExitCode, r.Runs ? 0 : ExitErrorBox) << r.Limit;
    EXPECT_EQ(result.Err, r.Runs ? "" : DiskFullBox) << r.Limit;
    EXPECT_EQ(Recorded().empty(), !r.Runs) << r.Limit;
    EXPECT_TRUE(Entries(TmpDir).empty()) << r.Limit;
  }
}

// The same on a full medium: TMPDIR on a tmpfs of a few pages, mounted in a mount namespace of
// the test's own (which needs the right to make one: the test is skipped without it).
TEST_F(LoaderRun, ASmallTmpfsThatFillsUpEndsInDiskFull) {
  const size_t units = ProgramUnits(), room = units * Unit;
  struct Row {
    size_t Size;
    bool Runs;
  } rows[] = {
      {room - 1000, true},
      {room, true},                // every page of the medium used
      {room + 1, false},           // the last byte, written at the close, finds no room
      {room + Unit + 1000, false},  // a whole-unit write finds none
  };
  for (const Row& r : rows) {
    writer::TDistPlan plan = Plan(true);
    plan.SetupProgram = SetupProgramOfSize(r.Size);
    const std::string dist = Make(plan);
    ::unlink(Root.File("record").c_str());
    const std::string report = Root.File("report");
    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      // Outside this process the folder stays as it is; the medium goes with the process.
      const std::string options = "size=" + std::to_string(room / 1024) + "k,mode=0700";
      if (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
          ::mount("tmpfs", TmpDir.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, options.c_str()) != 0)
        ::_exit(77);
      try {
        TRunResult result = Run(dist, {});
        WriteText(report, std::to_string(result.ExitCode) + "\n" + std::to_string(Entries(TmpDir).size()) + "\n" +
                              result.Err);
      } catch (...) {
        ::_exit(1);
      }
      ::_exit(0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    if (WEXITSTATUS(status) == 77) GTEST_SKIP() << "no right to mount a tmpfs in a mount namespace of its own";
    ASSERT_EQ(WEXITSTATUS(status), 0);
    std::string text = ReadText(report);
    size_t first = text.find('\n'), second = text.find('\n', first + 1);
    ASSERT_NE(second, std::string::npos);
    EXPECT_EQ(text.substr(0, first), std::to_string(r.Runs ? 0 : ExitErrorBox)) << r.Size;
    EXPECT_EQ(text.substr(first + 1, second - first - 1), "0") << "left on the medium, size " << r.Size;
    EXPECT_EQ(text.substr(second + 1), r.Runs ? "" : DiskFullBox) << r.Size;
    EXPECT_EQ(Recorded().empty(), !r.Runs) << r.Size;
  }
}
