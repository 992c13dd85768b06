// A TMPDIR on a FUSE file system (bindfs, a passthrough): such a file system keeps a file that
// is removed while still open, renamed and hidden, in its folder until it is closed. The loader
// closes the temporary file before it removes it, so that its private folder goes too, on every
// way out: a run, a damaged setup program, a signal while the setup program runs.
#include "tests/e2e/loader_run.h"

#include <signal.h>
#include <stdlib.h>
#include <string.h>

#include <string>

namespace e2e {

namespace {

// Whether this is CI's run (CI set to anything but empty, 0, false, no or off): a test that
// cannot run here fails there instead of being skipped.
bool CiRun() {
  const char* ci = ::getenv("CI");
  if (ci == nullptr) return false;
  for (const char* no : {"", "0", "false", "no", "off"})
    if (strcmp(ci, no) == 0) return false;
  return true;
}

// A bindfs view of Source at Mount, unmounted when it goes.
class TFuseMount {
 public:
  TFuseMount(const std::string& source, const std::string& mount) : Mount(mount) {
    if (::access("/usr/bin/bindfs", X_OK) != 0 || ::access("/dev/fuse", R_OK | W_OK) != 0) return;
    Mounted = std::system(("/usr/bin/bindfs '" + source + "' '" + mount + "' 2>/dev/null").c_str()) == 0;
  }
  ~TFuseMount() {
    if (Mounted) std::system(("fusermount3 -u '" + Mount + "' 2>/dev/null || umount '" + Mount + "'").c_str());
  }
  TFuseMount(const TFuseMount&) = delete;
  TFuseMount& operator=(const TFuseMount&) = delete;
  bool Mounted = false;

 private:
  std::string Mount;
};

}  // namespace

TEST_F(LoaderRun, AFuseTmpdirKeepsNothingOfARun) {
  const std::string source = Root.File("fuse-source");
  ASSERT_EQ(::mkdir(source.c_str(), 0700), 0);
  TFuseMount mount(source, TmpDir);
  if (!mount.Mounted) {
    if (CiRun()) FAIL() << "no FUSE file system could be mounted (bindfs, /dev/fuse)";
    GTEST_SKIP() << "no FUSE file system can be mounted here (bindfs, /dev/fuse)";
  }
  writer::TDistPlan damaged = Plan(true);
  damaged.AdlerEXE = 1;
  struct Row {
    const char* What;
    std::string Dist;
    TEnv Env;
    bool Term;
    int Expected;
  } rows[] = {
      {"a run", Make(Plan(true)), {}, false, 0},
      {"a damaged setup program", Make(damaged, nullptr, "damaged.exe"), {}, false, 1},
      {"SIGTERM while the setup program runs", Make(Plan(true), nullptr, "waits.exe"), {{"SETUP_MODE", "wait"}}, true,
       128 + SIGTERM},
  };
  for (const Row& r : rows) {
    ::unlink(Root.File("record").c_str());
    TRunningProgram loader(Argv(r.Dist, {}), Options("", r.Env));
    if (r.Term) {
      ASSERT_TRUE(WaitForRecord()) << r.What;
      ::kill(loader.Pid(), SIGTERM);
    }
    TRunResult result = loader.Finish();
    EXPECT_EQ(result.ExitCode, r.Expected) << r.What << ": " << result.Err;
    EXPECT_TRUE(Entries(TmpDir).empty()) << r.What;
    EXPECT_TRUE(Entries(source).empty()) << r.What << ": left on the file system below";
  }
}

}  // namespace e2e
