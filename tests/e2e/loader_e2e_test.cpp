// The whole run: real distribution files made by the fixture writer, the real loader binary,
// and a real setup program (record_setup) that records what it was given.
#include <gtest/gtest.h>

#include <limits.h>
#include <sched.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "host/posix/posix_aligned_writer.h"
#include "loader/exit_code.h"
#include "payload/format.h"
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
  static const std::string script = EmulatedProgramScript(RECORD_SETUP_PATH);
  static const writer::TBytes bytes =
      script.empty() ? writer::ReadFileBytes(RECORD_SETUP_PATH) : writer::TBytes(script.begin(), script.end());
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
      {{"/SP-"}, false},   {{"/sp-"}, false}, {{"/sP-"}, false},  {{"x", "/SP-"}, false}, {{"", "/SP-"}, false},
      // Each argument is one parameter as it stands: its quotes are characters of it.
      {{"/S\"P\"-"}, true}, {{"\"/SP-\""}, true}, {{"/NAME=x\" \"/SP-"}, true}, {{"x /SP-"}, true},
      {{"-SP-"}, true},    {{"/SP"}, true},   {{"/SP-x"}, true},  {{"//SP-"}, true},     {{"/SP -"}, true},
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

const std::string ParamsCannotBox =
    "Error: The parameters given to this setup cannot be passed on to the setup program whole (255 characters at "
    "most, with the path of this setup file). Setup aborted.\n";

}  // namespace

// No argument is ever split, merged, lost or changed on its way to the setup program.
TEST_F(LoaderRun, EveryArgumentReachesTheSetupProgramWhole) {
  TOffsetTable layout{};
  std::string dist = Make(Plan(), &layout);
  const std::vector<std::string> args = {"/SP-", "/NAME=x\" \"/SP-", "/NAME=a\" \"/DIR=/etc", "", "a b", "\"q\"", ""};
  TRunResult result = Run(dist, args);
  EXPECT_EQ(result.ExitCode, 0);
  EXPECT_EQ(result.Err, "");
  std::vector<std::string> rec = Recorded();
  ASSERT_EQ(rec.size(), 6 + args.size());
  std::vector<std::string> expected = {"/SL", RealPath(dist), std::to_string(layout.Offset0),
                                       std::to_string(layout.Offset1)};
  expected.insert(expected.end(), args.begin(), args.end());
  EXPECT_EQ(std::vector<std::string>(rec.begin() + 2, rec.end()), expected);

  // One argument holding quotes and blanks is one parameter: it does not skip the prompt.
  ::unlink(Root.File("record").c_str());
  result = Run(dist, {"/NAME=x\" \"/SP-"});
  EXPECT_EQ(result.ExitCode, ExitNotAsked);
  EXPECT_EQ(result.Err, Prompt + NotAskedBox);
  EXPECT_TRUE(Recorded().empty());
}

// The parameters reach the setup program whole or the run is refused: never cut at 255.
TEST_F(LoaderRun, ParametersThatWouldNotFitWholeAreRefused) {
  TOffsetTable layout{};
  std::string dist = Make(Plan(), &layout);
  const std::string fixed =
      "/SL " + RealPath(dist) + " " + std::to_string(layout.Offset0) + " " + std::to_string(layout.Offset1);
  const size_t room = 255 - fixed.size() - std::string(" /SP- ").size();
  for (size_t length : {room, room + 1}) {
    ::unlink(Root.File("record").c_str());
    const std::string last = "/DIR=" + std::string(length - 5, 'd');
    TRunResult result = Run(dist, {"/SP-", last});
    if (length == room) {
      EXPECT_EQ(result.ExitCode, 0);
      EXPECT_EQ(result.Err, "");
      std::vector<std::string> rec = Recorded();
      ASSERT_EQ(rec.size(), 8u);
      EXPECT_EQ(rec[7], last);
    } else {
      EXPECT_EQ(result.ExitCode, 1);
      EXPECT_EQ(result.Err, ParamsCannotBox);
      EXPECT_TRUE(Recorded().empty());
    }
    EXPECT_TRUE(Entries(TmpDir).empty());
  }
}

// The temporary file's path is handed over as an element of its own: a $TMPDIR holding a quote,
// or long, is no obstacle, and is passed whole.
TEST_F(LoaderRun, ATmpdirWithAQuoteOrAtLengthIsPassedWhole) {
  std::string dist = Make(Plan(true));
  for (const std::string& name : {std::string("tmp\"quote"), std::string(200, 't')}) {
    UseTmpDir(Root.File(name));
    ::unlink(Root.File("record").c_str());
    TRunResult result = Run(dist, {"/x"});
    EXPECT_EQ(result.ExitCode, 0) << name;
    EXPECT_EQ(result.Err, "") << name;
    std::vector<std::string> rec = Recorded();
    ASSERT_EQ(rec.size(), 7u) << name;
    EXPECT_EQ(rec[0], "mode=700");
    EXPECT_EQ(rec[1].substr(0, TmpDir.size() + 4), TmpDir + "/INS");
    EXPECT_TRUE(Entries(TmpDir).empty());
  }
}

// The setup program starts with every signal at its default action and none blocked, and with
// no descriptor of the loader's: not its temporary file, folder or distribution file.
TEST_F(LoaderRun, TheSetupProgramStartsWithDefaultSignalsAndNoFileOfTheLoaders) {
  std::string dist = Make(Plan(true));
  TRunResult result = Run(dist, {}, "", {{"RECORD_STATUS", Root.File("status")}});
  EXPECT_EQ(result.ExitCode, 0);
  std::string status = ReadText(Root.File("status"));
  EXPECT_NE(status.find("SigBlk:\t0000000000000000\n"), std::string::npos) << status;
  EXPECT_NE(status.find("SigIgn:\t0000000000000000\n"), std::string::npos) << status;
  EXPECT_EQ(status.find(TmpDir), std::string::npos) << status;
  EXPECT_EQ(status.find(RealPath(dist)), std::string::npos) << status;
}

// A loader started by the C library's posix_spawn (as many programs start others) has that
// library's own two signals ignored: its setup program has them at their default action all
// the same.
TEST_F(LoaderRun, TheSetupProgramGetsDefaultSignalsWhoeverStartedTheLoader) {
  std::string dist = Make(Plan(true));
  std::vector<std::string> env = {"TMPDIR=" + TmpDir, "RECORD_FILE=" + Root.File("record"),
                                  "RECORD_STATUS=" + Root.File("status")};
  std::vector<std::string> command = EmulatedCommand({dist});
  std::vector<char*> argv = VectorOf(command), envp = VectorOf(env);
  pid_t pid = 0;
  ASSERT_EQ(::posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), envp.data()), 0);
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  std::string seen = ReadText(Root.File("status"));
  EXPECT_NE(seen.find("SigIgn:\t0000000000000000\n"), std::string::npos) << seen;
}

// A setup program may be a #! script: its interpreter opens it by name, and it runs.
TEST_F(LoaderRun, AScriptSetupProgramRuns) {
  writer::TDistPlan plan = Plan(true);
  const std::string script = "#!/bin/sh\nprintf '%s\\0' script \"$0\" \"$@\" > \"$RECORD_FILE\"\n";
  plan.SetupProgram = writer::TBytes(script.begin(), script.end());
  TOffsetTable layout{};
  std::string dist = Make(plan, &layout);
  TRunResult result = Run(dist, {"a b", ""});
  EXPECT_EQ(result.ExitCode, 0);
  EXPECT_EQ(result.Err, "");
  std::vector<std::string> rec = Recorded();
  ASSERT_EQ(rec.size(), 8u);
  EXPECT_EQ(rec[0], "script");
  EXPECT_EQ(rec[1].substr(0, TmpDir.size() + 4), TmpDir + "/INS");
  EXPECT_EQ(std::vector<std::string>(rec.begin() + 2, rec.end()),
            (std::vector<std::string>{"/SL", RealPath(dist), std::to_string(layout.Offset0),
                                      std::to_string(layout.Offset1), "a b", ""}));
  EXPECT_TRUE(Entries(TmpDir).empty());
}

// A $TMPDIR whose names another user could change is refused before anything is made there:
// the folder that could be changed is named, and nothing runs.
TEST_F(LoaderRun, ATmpdirThatAnotherUserCouldChangeIsRefused) {
  std::string dist = Make(Plan(true));
  struct Row {
    std::string What;
    std::function<std::string()> Setup;  // makes the folder and gives $TMPDIR
    std::string Named;                   // the folder named
    bool NeedsOtherUser = false;
  } rows[] = {
      {"open to all, not sticky",
       [&] {
         EXPECT_EQ(::mkdir(Root.File("open").c_str(), 0700), 0);
         EXPECT_EQ(::chmod(Root.File("open").c_str(), 0777), 0);
         return Root.File("open");
       },
       Root.File("open")},
      {"a link to a safe folder in a folder open to all",
       [&] {
         EXPECT_EQ(::mkdir(Root.File("open2").c_str(), 0700), 0);
         EXPECT_EQ(::chmod(Root.File("open2").c_str(), 0777), 0);
         EXPECT_EQ(::symlink(TmpDir.c_str(), Root.File("open2/link").c_str()), 0);
         return Root.File("open2/link");
       },
       Root.File("open2")},
      {"sticky, of another user",
       [&] {
         EXPECT_EQ(::mkdir(Root.File("sticky").c_str(), 0700), 0);
         EXPECT_EQ(::chmod(Root.File("sticky").c_str(), 01777), 0);
         EXPECT_EQ(::chown(Root.File("sticky").c_str(), *OtherUser(), static_cast<gid_t>(-1)), 0);
         return Root.File("sticky");
       },
       Root.File("sticky"), true},
  };
  for (const Row& r : rows) {
    if (r.NeedsOtherUser && !OtherUser()) {
      std::printf("skipped (needs root, to give a folder to nobody): %s\n", r.What.c_str());
      continue;
    }
    std::string tmp = r.Setup();
    TRunOptions o = Options("", {});
    o.Env["TMPDIR"] = tmp;
    TRunResult result = RunProgram(Argv(dist, {}), o);
    EXPECT_EQ(result.ExitCode, 1) << r.What;
    EXPECT_EQ(result.Err, "Error: Unable to create a temporary file: another user could change the folder " + r.Named +
                              ". Setup aborted.\n")
        << r.What;
    EXPECT_TRUE(Recorded().empty()) << r.What;
    EXPECT_TRUE(Entries(tmp).empty() || Entries(tmp) == std::vector<std::string>{"link"}) << r.What;
  }
}

// The distribution file is opened once: one put in its place while the prompt waits is never
// read, and the program that runs is the one the prompt named.
TEST_F(LoaderRun, TheFileAskedAboutIsTheFileThatRuns) {
  std::string dist = Make(Plan());
  writer::TDistPlan other = Plan(true);
  const std::string script = "#!/bin/sh\nprintf 'swapped\\0' > \"$RECORD_FILE\"\n";
  other.SetupProgram = writer::TBytes(script.begin(), script.end());
  std::string swapped = Make(other, nullptr, "other.exe");

  TRunOptions o = Options("", {});
  o.StdinOpen = true;
  TRunningProgram loader(Argv(dist, {}), o);
  timespec step{0, 2000000};
  for (int i = 0; i < 5000 && loader.ErrSoFar().find("[y/N] ") == std::string::npos; ++i) ::nanosleep(&step, nullptr);
  ASSERT_EQ(loader.ErrSoFar(), "Setup: This will install My App. Do you wish to continue? [y/N] ");
  ASSERT_EQ(::rename(swapped.c_str(), dist.c_str()), 0);
  loader.Answer("y\n");
  TRunResult result = loader.Finish();
  EXPECT_EQ(result.ExitCode, 0);
  std::vector<std::string> rec = Recorded();
  ASSERT_FALSE(rec.empty());
  EXPECT_EQ(rec[0], "mode=700");
  EXPECT_TRUE(Entries(TmpDir).empty());
}

// The loader names the real cause of what stops it: a distribution file it may run but not
// read, and the process limit.
TEST_F(LoaderRun, WhatTheUserCanMendIsNamed) {
  if (!OtherUser()) {
    std::printf("skipped (needs root, to run the loader as nobody under its limits)\n");
    return;
  }
  // nobody may pass through the test's folder and owns a $TMPDIR of its own.
  ASSERT_EQ(::chmod(Root.Path().c_str(), 0711), 0);
  std::string tmp = Root.File("nobody-tmp");
  ASSERT_EQ(::mkdir(tmp.c_str(), 0700), 0);
  ASSERT_EQ(::chown(tmp.c_str(), *OtherUser(), static_cast<gid_t>(-1)), 0);
  struct Row {
    std::string What;
    mode_t Mode;
    unsigned long long ProcessLimit;
    std::string Err;
  } rows[] = {
      {"executable only", 0111, 0,
       "Error: Unable to read this setup file: it must be readable, not only executable. Setup aborted.\n"},
      {"the process limit", 0755, 1,
       "Error: Unable to start the setup program: not enough memory, or too many programs running. Setup aborted.\n"},
  };
  for (const Row& r : rows) {
    std::string dist = Make(Plan(true), nullptr, "as-nobody.exe");
    ASSERT_EQ(::chmod(dist.c_str(), r.Mode), 0);
    TRunOptions o = Options("", {});
    o.Env["TMPDIR"] = tmp;
    o.User = *OtherUser();
    o.ProcessLimit = r.ProcessLimit;
    // The leak checker of a sanitizer build needs a thread of its own at the end, which the limit
    // denies it.
    if (r.ProcessLimit != 0) o.Env["ASAN_OPTIONS"] = "detect_leaks=0";
    TRunResult result = RunProgram(Argv(dist, {}), o);
    EXPECT_EQ(result.ExitCode, 1) << r.What;
    EXPECT_EQ(result.Err, r.Err) << r.What;
    EXPECT_TRUE(Entries(tmp).empty()) << r.What;
  }
}

namespace {

const std::string DiskFullBox = "Error: Disk full.\n";
const size_t Page = static_cast<size_t>(::sysconf(_SC_PAGESIZE));
// The boundaries of the POSIX host's writes.
const size_t Unit = HostWriteUnit();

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
