// demo-setup started directly with the command line the loader gives it: it installs the
// packed tree exactly, and on any refusal or damage leaves nothing of its own behind.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

#include "payload/format.h"
#include "platform/posix_fd.h"
#include "tests/support/temp_dir.h"
#include "tests/tools/tool_fixture.h"
#include "tools/common/manifest.h"
#include "tools/demo-setup/installer.h"
#include "tools/demo-setup/setup_args.h"
#include "writer/dist_writer.h"
#include "writer/zlib_stream.h"

namespace {

namespace fs = std::filesystem;
using namespace tool_test;

// The sample tree with links: to a file beside it, to a folder, up to the top, to nothing yet.
TSnapshot LinkedTree() {
  TSnapshot t = SampleTree();
  t["bin/run"] = {false, true, "run.sh", 0};
  t["data/deep/top"] = {false, true, "../..", 0};
  t["data/deep/big"] = {false, true, "../big.bin", 0};
  t["deep"] = {false, true, "data/deep/", 0};
  t["dangling"] = {false, true, "not-yet", 0};
  return t;
}

class DemoSetup : public ::testing::Test {
 protected:
  TTempDir dir;
  std::string dist = dir.File("dist.bin");
  std::string target = dir.File("target");

  void Pack(const std::string& appName = "Sample App") {
    MakeTree(dir.File("tree"), SampleTree());
    writer::WriteFileBytes(dir.File("program"), ScriptProgram(100));
    BuildInProcess({"build", "-o", dist, "--app-name", appName, "--setup", dir.File("program"), "--files", dir.File("tree")});
  }

  TRunResult Run(const std::vector<std::string>& tail, const std::string& cwd = "", TRunOptions o = {}) {
    o.Cwd = cwd;
    return RunProgram(DemoSetupArgs(dist, tail), o);
  }
};

// Neither a file-size limit nor a reader of the report that went away may end the install
// half done: the first rolls it back, the second only loses the report.
TEST_F(DemoSetup, ResourceLimitsAndAClosedReportNeverLeaveHalfAnInstall) {
  Pack();
  TRunOptions limited;
  limited.FileSizeLimit = 50000;  // below the sample tree's large file
  TRunResult r = Run({"/DIR=" + target}, "", limited);
  EXPECT_EQ(r.ExitCode, 3) << r.Err;
  EXPECT_NE(r.Err.find("nothing was installed"), std::string::npos) << r.Err;
  EXPECT_FALSE(fs::exists(target));

  TRunOptions gone;
  gone.StdoutGone = true;
  r = Run({"/DIR=" + target}, "", gone);
  EXPECT_EQ(r.ExitCode, 0) << r.Err;
  EXPECT_EQ(Snapshot(target), SampleTree());
}

TEST_F(DemoSetup, InstallsEveryFileWithItsModeIntoDir) {
  Pack();
  const TRunResult r = Run({"/SP-", "/dir=" + target});  // the loader's own switches pass through
  ASSERT_EQ(r.ExitCode, 0) << r.Err;
  EXPECT_EQ(Snapshot(target), SampleTree());
  EXPECT_NE(r.Out.find("  file   data/deep/leaf.txt (4 bytes)\n"), std::string::npos) << r.Out;
  EXPECT_NE(r.Out.find("  folder empty-folder/\n"), std::string::npos) << r.Out;
  EXPECT_NE(r.Out.find("installed 5 files and 4 folders (100031 bytes) into " + target + "\n"), std::string::npos) << r.Out;
  EXPECT_EQ(r.Err, "");
}

TEST_F(DemoSetup, WithoutDirItMakesANewFolderNamedAfterTheApplication) {
  Pack("My App/2");
  const std::string cwd = dir.File("cwd");
  fs::create_directories(cwd);
  TRunResult r = Run({}, cwd);
  ASSERT_EQ(r.ExitCode, 0) << r.Err;
  EXPECT_EQ(Snapshot(cwd + "/My App_2"), SampleTree());

  // A second run finds the folder there and touches nothing.
  r = Run({}, cwd);
  EXPECT_EQ(r.ExitCode, 3);
  EXPECT_NE(r.Err.find("already exists"), std::string::npos) << r.Err;
  EXPECT_EQ(Snapshot(cwd + "/My App_2"), SampleTree());
}

TEST_F(DemoSetup, DamageInTheFileDataAreaIsRefusedAndNothingIsLeft) {
  Pack();
  const TBytes sound = writer::ReadFileBytes(dist);
  const TOffsetTable t = TableOf(sound);
  // The stream's header, a byte amid it, its trailer's last byte: earlier files are whole by
  // then, and only the stream's own checksum finds that one.
  for (uint32_t at : {t.Offset1, (t.Offset1 + t.OffsetEXE) / 2, t.OffsetEXE - 1}) {
    TBytes bytes = sound;
    bytes[at] ^= 0x01;
    writer::WriteFileBytes(dist, bytes);
    const TRunResult r = Run({"/DIR=" + target});
    EXPECT_EQ(r.ExitCode, 3) << at;
    EXPECT_NE(r.Err.find("the distribution file is damaged"), std::string::npos) << r.Err;
    EXPECT_NE(r.Err.find("nothing was installed"), std::string::npos) << r.Err;
    EXPECT_FALSE(fs::exists(target)) << at;
  }
}

// Streams that zlib takes but that do not hold the list's files, or that end elsewhere than
// they should: each is refused, and what was installed before it is taken back.
TEST_F(DemoSetup, AFileDataStreamThatDisagreesWithTheListInstallsNothing) {
  using manifest::TEntry;
  using manifest::TKind;
  const TBytes data = {'f', 'i', 'r', 's', 't', 'l', 'a', 's', 't'};
  const std::vector<TEntry> entries = {{TKind::File, 0644, "a", 0, 5, writer::Adler32({'f', 'i', 'r', 's', 't'})},
                                       {TKind::File, 0644, "b", 5, 4, writer::Adler32({'l', 'a', 's', 't'})}};
  const TBytes stream = writer::ZlibCompress(data);
  TBytes trailing = stream;
  trailing.push_back(0);
  struct TCase {
    const char* Name;
    TBytes Stream;
    const char* Says;
  };
  const std::vector<TCase> cases = {
      {"other bytes of the same size", writer::ZlibCompress({'f', 'i', 'r', 's', 't', 'L', 'A', 'S', 'T'}),
       "the bytes of \"b\" in its file-data area do not match their checksum"},
      {"a stream cut short", TBytes(stream.begin(), stream.end() - 6), "corrupted (found while inflating \"b\""},
      {"a byte more than the files take", writer::ZlibCompress({'f', 'i', 'r', 's', 't', 'l', 'a', 's', 't', '!'}),
       "does not end with the last file"},
      {"a byte behind the stream's end", trailing, "does not end with the last file"},
      {"the stream's checksum", [&] {
         TBytes b = stream;
         b.back() ^= 1;
         return b;
       }(), "corrupted (found while inflating \"b\""},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    writer::WriteFileBytes(dist, CraftedDistribution(entries, data, "Crafted", c.Stream), true);
    const TRunResult r = Run({"/DIR=" + target});
    EXPECT_EQ(r.ExitCode, 3);
    EXPECT_NE(r.Err.find(c.Says), std::string::npos) << r.Err;
    EXPECT_FALSE(fs::exists(target));
  }
  writer::WriteFileBytes(dist, CraftedDistribution(entries, data), true);
  const TRunResult r = Run({"/DIR=" + target});
  ASSERT_EQ(r.ExitCode, 0) << r.Err;
  EXPECT_EQ(Snapshot(target), (TSnapshot{{"a", {false, false, "first", 0644}}, {"b", {false, false, "last", 0644}}}));
}

TEST_F(DemoSetup, AFailureInAnExistingFolderRemovesOnlyWhatThisRunWrote) {
  Pack();
  const TSnapshot before = {{"keep.txt", {false, false, "mine", 0600}},
                            {"data", {true, false, "", 0711}},
                            {"data/empty", {false, false, "was here first", 0644}}};
  MakeTree(target, before);
  const TRunResult r = Run({"/DIR=" + target});
  EXPECT_EQ(r.ExitCode, 3);
  EXPECT_NE(r.Err.find("data/empty already exists; it is not overwritten"), std::string::npos) << r.Err;
  EXPECT_EQ(Snapshot(target), before);
}

TEST_F(DemoSetup, PathsThatLeaveTheTargetAreRefusedBeforeAnythingIsWritten) {
  using manifest::TEntry;
  using manifest::TKind;
  struct TCase {
    const char* Name;
    std::vector<TEntry> Entries;
    const char* Says;
  };
  const std::vector<TCase> cases = {
      {"dot-dot", {{TKind::File, 0644, "ok.txt", 0, 2, 0}, {TKind::File, 0644, "../escape.txt", 2, 2, 0}}, "'..'"},
      {"dot-dot inside", {{TKind::Folder, 0755, "d", 0, 0, 1}, {TKind::File, 0644, "d/../../escape.txt", 0, 4, 0}}, "'..'"},
      {"absolute", {{TKind::File, 0644, fs::path(dir.File("escape.txt")).string(), 0, 4, 0}}, "absolute"},
      {"file before its folder", {{TKind::File, 0644, "d/x", 0, 4, 0}}, "before the entry of its folder"},
  };
  const TBytes data = {'a', 'b', 'c', 'd'};
  for (TCase c : cases) {
    for (TEntry& e : c.Entries)
      if (e.Kind == TKind::File) e.Adler = writer::Adler32(TBytes(data.begin() + e.Offset, data.begin() + e.Offset + e.Size));
    writer::WriteFileBytes(dist, CraftedDistribution(c.Entries, data), true);
    const TRunResult r = Run({"/DIR=" + target});
    EXPECT_EQ(r.ExitCode, 3) << c.Name;
    EXPECT_NE(r.Err.find(c.Says), std::string::npos) << c.Name << ": " << r.Err;
    EXPECT_FALSE(fs::exists(target)) << c.Name;
    EXPECT_FALSE(fs::exists(dir.File("escape.txt"))) << c.Name;
  }
}

TEST_F(DemoSetup, ASymbolicLinkPlantedInTheTargetIsNeverFollowed) {
  MakeTree(dir.File("tree"), LinkedTree());
  writer::WriteFileBytes(dir.File("program"), ScriptProgram(100));
  BuildInProcess({"build", "-o", dist, "--app-name", "Links", "--setup", dir.File("program"), "--files", dir.File("tree")});
  const std::string outside = dir.File("outside");
  fs::create_directories(outside);
  // Where a folder, a file and a link of the tree would go.
  for (const char* planted : {"data", "README.txt", "dangling"}) {
    fs::remove_all(target);
    fs::create_directories(target);
    fs::create_symlink(outside, target + "/" + planted);
    const TSnapshot before = Snapshot(target);
    const TRunResult r = Run({"/DIR=" + target});
    EXPECT_EQ(r.ExitCode, 3) << planted;
    EXPECT_NE(r.Err.find(std::string(planted) + " already exists"), std::string::npos) << r.Err;
    EXPECT_TRUE(fs::is_empty(outside)) << planted;
    EXPECT_EQ(Snapshot(target), before) << planted;
  }
}

TEST_F(DemoSetup, LinksAreInstalledAsLinksWithTheirTargetsAsTheyStand) {
  MakeTree(dir.File("tree"), LinkedTree());
  writer::WriteFileBytes(dir.File("program"), ScriptProgram(100));
  BuildInProcess({"build", "-o", dist, "--app-name", "Links", "--setup", dir.File("program"), "--files", dir.File("tree")});
  const TRunResult r = Run({"/DIR=" + target});
  ASSERT_EQ(r.ExitCode, 0) << r.Err;
  EXPECT_EQ(Snapshot(target), LinkedTree());
  EXPECT_NE(r.Out.find("  link   data/deep/top -> ../..\n"), std::string::npos) << r.Out;
  EXPECT_NE(r.Out.find("installed 5 files, 4 folders and 5 links (100031 bytes)"), std::string::npos) << r.Out;
  // They lead where they led in the tree.
  EXPECT_EQ(writer::ReadFileBytes(target + "/deep/big"), writer::ReadFileBytes(target + "/data/big.bin"));
  EXPECT_TRUE(fs::equivalent(target + "/deep/top", target));
}

// A link that could lead out of the target, or an entry that lies in one, is refused before
// anything is written; nothing appears outside the target.
TEST_F(DemoSetup, LinksThatCouldLeadOutOfTheTargetInstallNothing) {
  using manifest::TEntry;
  using manifest::TKind;
  const std::string outside = dir.File("outside");
  fs::create_directories(outside);
  auto link = [](const std::string& path, const std::string& to) { return TEntry{TKind::Link, 0777, path, 0, 0, 1, to}; };
  const TEntry folder{TKind::Folder, 0755, "d", 0, 0, 1};
  const TEntry file{TKind::File, 0644, "z", 0, 1, writer::Adler32({'q'})};
  struct TCase {
    const char* Name;
    std::vector<TEntry> Entries;
    const char* Says;
  };
  const std::vector<TCase> cases = {
      {"absolute", {link("a", outside), file}, "is absolute"},
      {"climbing above the top", {link("a", "../outside"), file}, "climbs above the top"},
      {"climbing above the top from a folder", {folder, link("d/a", "../../outside"), file}, "climbs above the top"},
      {"climbing behind an earlier link", {link("a", "."), folder, link("d/b", "../a/../outside"), file},
       "behind a name"},
      {"a file inside a sound link", {link("a", "d"), {TKind::File, 0644, "a/x", 0, 1, writer::Adler32({'q'})}},
       "before the entry of its folder"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    writer::WriteFileBytes(dist, CraftedDistribution(c.Entries, {'q'}), true);
    const TRunResult r = Run({"/DIR=" + target});
    EXPECT_EQ(r.ExitCode, 3);
    EXPECT_NE(r.Err.find(c.Says), std::string::npos) << r.Err;
    EXPECT_FALSE(fs::exists(target));
    EXPECT_TRUE(fs::is_empty(outside));
  }
}

TEST_F(DemoSetup, WhatTheLoaderWouldNotHaveGivenIsRefused) {
  Pack();
  TOffsetTable t = TableOf(writer::ReadFileBytes(dist));
  TRunResult r = RunProgram({DemoSetupPath(), "/SL", dist, std::to_string(t.Offset0 + 1), std::to_string(t.Offset1),
                             "/DIR=" + target});
  EXPECT_EQ(r.ExitCode, 3);
  EXPECT_NE(r.Err.find("not those of the distribution file"), std::string::npos) << r.Err;
  for (const std::vector<std::string>& argv :
       {std::vector<std::string>{DemoSetupPath()}, {DemoSetupPath(), "/XX", dist, "1", "2"},
        {DemoSetupPath(), "/SL", dist, "12x", "2"}, {DemoSetupPath(), "/SL", dist, "1", "2", "/DIR=a", "/DIR=b"}}) {
    r = RunProgram(argv);
    EXPECT_EQ(r.ExitCode, 2) << argv.size();
  }
  EXPECT_FALSE(fs::exists(target));

  // Without a list of files there is nothing to install.
  writer::WriteFileBytes(dir.File("data"), TBytes{1, 2, 3});
  BuildInProcess({"build", "-o", dist, "--app-name", "x", "--setup", dir.File("program"), "--file-data", dir.File("data")});
  r = Run({"/DIR=" + target});
  EXPECT_EQ(r.ExitCode, 3);
  EXPECT_NE(r.Err.find("no list of files"), std::string::npos) << r.Err;
  EXPECT_FALSE(fs::exists(target));
}

// A tree 2,000 folders deep, each holding a file behind its folder: the install walks down and
// back up one folder at a time, holding only the nearest folders open, and a failure at the very
// end takes every level back.
TEST_F(DemoSetup, ATreeTwoThousandFoldersDeepIsInstalledOrTakenBackWhole) {
  using manifest::TEntry;
  using manifest::TKind;
  constexpr int Depth = 2000;
  std::vector<TEntry> entries;
  std::string path;
  for (int d = 1; d <= Depth; ++d) {
    path += d == 1 ? "a" : "/a";
    entries.push_back({TKind::Folder, 0755, path, 0, 0, 1});
  }
  const TBytes data = {'z'};
  for (int d = Depth; d >= 1; --d) {
    // The deepest file gets the byte; the others are empty.
    uint32_t size = d == Depth ? 1 : 0;
    entries.push_back({TKind::File, 0644, path.substr(0, 2 * d - 1) + "/z", d == Depth ? 0u : 1u, size,
                       size == 1 ? writer::Adler32(data) : 1u});
  }
  writer::WriteFileBytes(dist, CraftedDistribution(entries, data), true);
  TRunResult r = Run({"/DIR=" + target});
  ASSERT_EQ(r.ExitCode, 0) << r.Err;
  EXPECT_NE(r.Out.find("installed 2000 files and 2000 folders (1 bytes)"), std::string::npos);
  // Down the folders by their descriptors: the whole path is longer than one call takes.
  TFd at(::open(target.c_str(), O_RDONLY | O_DIRECTORY));
  for (int d = 1; d <= Depth && at.IsOpen(); ++d) {
    at = TFd(::openat(at.Get(), "a", O_RDONLY | O_DIRECTORY));
    struct stat st;
    ASSERT_EQ(::fstatat(at.Get(), "z", &st, 0), 0) << d;
    EXPECT_EQ(st.st_size, d == Depth ? 1 : 0) << d;
  }
  EXPECT_LT(::openat(at.Get(), "a", O_RDONLY | O_DIRECTORY), 0) << "deeper than the list";
  ASSERT_EQ(std::system(("rm -rf '" + target + "'").c_str()), 0);

  // The same list, the top folder's file damaged: everything is taken back.
  entries.back().Adler = 12345;
  writer::WriteFileBytes(dist, CraftedDistribution(entries, data), true);
  r = Run({"/DIR=" + target});
  EXPECT_EQ(r.ExitCode, 3);
  EXPECT_NE(r.Err.find("do not match their checksum"), std::string::npos) << r.Err;
  EXPECT_FALSE(fs::exists(target));
}

// Names from the distribution file cannot steer the terminal: their controls are shown as '?'.
TEST_F(DemoSetup, ControlsInNamesNeverReachTheTerminal) {
  using manifest::TEntry;
  using manifest::TKind;
  const std::string name = "x\x1b[2K\rinstalled 0 files\x9b" "1A\xc2\x9b" "1A\xe2\x80\xae" "txt";
  const std::string shown = "x?[2K?installed 0 files?1A?1A?txt";
  writer::WriteFileBytes(dist, CraftedDistribution({{TKind::File, 0644, name, 0, 1, writer::Adler32({'q'})}}, {'q'},
                                                   "App\x1b]0;title\x07"),
                         true);
  const std::string cwd = dir.File("cwd");
  fs::create_directories(cwd);
  TRunResult r = Run({}, cwd);
  ASSERT_EQ(r.ExitCode, 0) << r.Err;
  EXPECT_EQ(r.Out, "  file   " + shown + " (1 bytes)\ndemo-setup: installed 1 file and 0 folders (1 bytes) into " + cwd +
                       "/App?]0;title?\n");
  EXPECT_TRUE(fs::exists(cwd + "/App\x1b]0;title\x07/" + name));

  // And so in what it says when it fails.
  r = Run({}, cwd);
  EXPECT_EQ(r.ExitCode, 3);
  EXPECT_EQ(r.Err.find('\x1b'), std::string::npos) << r.Err;
  EXPECT_NE(r.Err.find("App?]0;title? already exists"), std::string::npos) << r.Err;
}

// A FIFO given as the distribution file would wait for a writer that never comes: it is
// opened without waiting and refused at once, and so is a device.
TEST_F(DemoSetup, AFifoOrADeviceIsRefusedWithoutWaiting) {
  const std::string fifo = dir.File("fifo");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  for (const std::string& path : {fifo, std::string("/dev/zero")}) {
    TRunningProgram setup({DemoSetupPath(), "/SL", path, "1", "2", "/DIR=" + target});
    siginfo_t info{};
    bool ended = false;
    for (int i = 0; i < 250 && !ended; ++i) {
      ended = ::waitid(P_PID, static_cast<id_t>(setup.Pid()), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid != 0;
      timespec wait{0, 20000000};
      if (!ended) ::nanosleep(&wait, nullptr);
    }
    ASSERT_TRUE(ended) << "still waiting to open " << path;
    TRunResult r = setup.Finish();
    EXPECT_EQ(r.ExitCode, 3) << path;
    EXPECT_EQ(r.Err, "demo-setup: cannot read the distribution file: cannot open " + path +
                         ": it is not a regular file\ndemo-setup: nothing was installed; what this run wrote has been removed\n");
    EXPECT_FALSE(fs::exists(target));
  }
}

// A signal that asks demo-setup to stop, arriving amid the install (raised by the report of a
// file, with folders made and files placed, entries still to come): the install stops at that
// entry, says why, and takes back everything it wrote. In a child process of its own, where a
// signal nobody watches ends the child instead of the test.
TEST_F(DemoSetup, ASignalAmidTheInstallStopsItThereAndTakesItAllBack) {
  Pack();
  const std::vector<std::string> argv = DemoSetupArgs(dist, {"/DIR=" + target});
  const demo_setup::TSetupArgs args = demo_setup::ParseSetupArgs({argv.begin() + 1, argv.end()});
  const std::string stopAt = "  file   data/big.bin (100000 bytes)";
  const std::string log = dir.File("log");
  const TSnapshot before = Snapshot(dir.Path());
  for (int sig : {SIGTERM, SIGINT, SIGHUP}) {
    SCOPED_TRACE(sig);
    // What the run reported, line by line, and then "! " and what it said when it stopped.
    const int status = InChild([&] {
      std::string seen;
      int code = 0;
      try {
        demo_setup::RunInstall(args, [&](const std::string& line) {
          seen += line + "\n";
          if (line == stopAt) ::raise(sig);
        });
        code = 10;
      } catch (const demo_setup::EInstallError& e) {
        seen += std::string("! ") + e.what();
      } catch (...) {
        code = 11;
      }
      writer::WriteFileBytes(log, TBytes(seen.begin(), seen.end()));
      return code;
    });
    ASSERT_EQ(ExitCodeOf(status), 0) << "10: it went on to the end; 11: another failure; " << KilledBySignal(sig)
                                     << ": the signal ended it";
    const TBytes written = writer::ReadFileBytes(log);
    const std::string seen(written.begin(), written.end());
    const std::string end = stopAt + "\n! interrupted by signal " + std::to_string(sig);
    ASSERT_GE(seen.size(), end.size()) << seen;
    EXPECT_EQ(seen.substr(seen.size() - end.size()), end) << seen;
    fs::remove(log);
    // No placed file, no folder it made, no file under a temporary name: the folder holds what
    // it held before the run.
    EXPECT_FALSE(fs::exists(target));
    EXPECT_EQ(Snapshot(dir.Path()), before);
  }
}

}  // namespace
