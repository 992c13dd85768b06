// The fixture of the whole run's tests: real distribution files made by the fixture writer,
// the real loader binary, and a real setup program (record_setup) that records what it was
// given; and the texts the loader shows on the way.
#pragma once

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "payload/format.h"
#include "tests/support/posix/posix_test_support.h"
#include "tests/support/posix/run_program.h"
#include "tests/support/temp_dir.h"
#include "writer/dist_writer.h"

namespace e2e {

// The prompt's line as a pipe or a file answers it: closed by the loader, since nothing echoes.
extern const std::string Prompt;
extern const std::string NotAskedBox;
extern const std::string CorruptedBox;
extern const std::string NotAProgramBox;
// The box of a setup program that the folder it was written to cannot start, which names it.
std::string CannotExecuteBox(const std::string& TmpDir);
// The box of a temporary file that cannot be made in TmpDir, for Reason (a file-access text), or
// of a TmpDir that does not exist.
std::string CannotCreateBox(const std::string& TmpDir, const std::string& Reason);
std::string NoTmpDirBox(const std::string& TmpDir);
// The box of a failure to write the temporary file in TmpDir, for Reason.
std::string CannotWriteBox(const std::string& TmpDir, const std::string& Reason);
// Err with the random part of the private folder's name (INS and eight letters or digits, right
// behind TmpDir) replaced by "INS????????", as the boxes above write it.
std::string WithFolderMarked(const std::string& Err, const std::string& TmpDir);

// The loader's image and the recording setup program (in a cross build a script that starts it
// through the emulator), read once.
const writer::TBytes& LoaderBytes();
const writer::TBytes& RecordSetupBytes();
// The recording setup program, padded to Size bytes with a tail that it never reads.
writer::TBytes SetupProgramOfSize(size_t Size);

// The path with every link resolved, as the loader names its own file; the path itself when it
// cannot be resolved.
std::string RealPath(const std::string& path);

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
                   const std::string& relPath = "setup.exe");

  // The options that run the loader with standard input stdinText, and its environment this
  // one with TMPDIR, RECORD_FILE and the given variables set (and no SETUP_EXIT or SETUP_MODE
  // but those given).
  TRunOptions Options(const std::string& stdinText, TEnv env);

  static std::vector<std::string> Argv(const std::string& path, const std::vector<std::string>& args) {
    std::vector<std::string> argv = {path};
    argv.insert(argv.end(), args.begin(), args.end());
    return argv;
  }

  TRunResult Run(const std::string& path, const std::vector<std::string>& args, const std::string& stdinText = "",
                 TEnv env = {}) {
    return RunProgram(Argv(path, args), Options(stdinText, std::move(env)));
  }

  // What the loader's run over path, with no arguments, ended in when TMPDIR was a tmpfs of its
  // own, mounted with the mount flags Flags and the options Options in a mount namespace of the
  // run's own (outside it the folder stays as it is; the medium goes with the run): its exit
  // code, its standard error, and how many entries it left on the medium. Nothing when the
  // namespace or the medium cannot be made (no right to them: the test skips then); a run that
  // could not be reported is a failure of the test, with an exit code of -1.
  struct TTmpfsRun {
    int ExitCode;
    size_t Left;
    std::string Err;
  };
  std::optional<TTmpfsRun> RunOnOwnTmpfs(const std::string& path, unsigned long flags, const std::string& options);
  // What the setup program recorded: its view of its own file, then its argv; empty when it
  // did not run.
  std::vector<std::string> Recorded();

  // Whether the setup program has recorded anything within 10 seconds.
  bool WaitForRecord();

  TTempDir Root;
  std::string TmpDir;
};

}  // namespace e2e
