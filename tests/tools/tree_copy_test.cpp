// distpack build --files: what is copied is what was scanned, entry by entry, or nothing is
// written; and a tree as deep as the manifest allows is packed with few folders open.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>

#include "tests/support/temp_dir.h"
#include "tests/tools/tool_fixture.h"
#include "tools/distpack/dist_builder.h"

namespace {

namespace fs = std::filesystem;
using namespace tool_test;

class TreeCopy : public ::testing::Test {
 protected:
  TTempDir dir;
  std::string tree = dir.File("tree");
  std::string out = dir.File("out.bin");
  std::string setup = dir.File("setup-program");
  // A file outside the tree that its owner must not get packed: what b.txt is swapped for.
  std::string secret = dir.File("secret");

  void SetUp() override {
    MakeTree(tree, {{"a.txt", {false, false, "alpha", 0644}},
                    {"b.txt", {false, false, "bbbb", 0644}},
                    {"d", {true, false, "", 0755}},
                    {"d/c.txt", {false, false, "cccc", 0644}},
                    {"d/l", {false, true, "../a.txt", 0}}});
    writer::WriteFileBytes(setup, ScriptProgram(100));
    writer::WriteFileBytes(secret, {'S', 'E', 'C', 'R'});
  }

  static void Replace(const std::string& path, const std::function<void(const std::string&)>& make) {
    fs::remove_all(path);
    make(path);
  }
};

TEST_F(TreeCopy, AnEntryChangedBetweenTheScanAndTheCopyIsRefusedByName) {
  const std::string b = tree + "/b.txt", d = tree + "/d", l = tree + "/d/l";
  struct TCase {
    const char* Name;
    std::function<void()> Change;
    std::string Path;  // the entry the message names
    std::string Says;
  };
  const std::vector<TCase> cases = {
      {"a file swapped for a link to a file of its size outside the tree",
       [&] { Replace(b, [&](const std::string& p) { fs::create_symlink(secret, p); }); }, b, "it is now a symbolic link"},
      // Made before the old one goes, so that it cannot take over the old one's inode.
      {"a file swapped for another of its size",
       [&] {
         writer::WriteFileBytes(b + ".new", {'B', 'B', 'B', 'B'});
         fs::rename(b + ".new", b);
       },
       b, "another file stands in its place"},
      {"a file grown", [&] { writer::WriteFileBytes(b, {'b', 'b', 'b', 'b', 'b'}); }, b, "it was 4 bytes and is now 5"},
      {"a file swapped for a FIFO", [&] { Replace(b, [](const std::string& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0644), 0); }); },
       b, "it is no longer a regular file"},
      {"a folder swapped for a link to a folder like it",
       [&] {
         fs::create_directories(dir.File("elsewhere"));
         writer::WriteFileBytes(dir.File("elsewhere/c.txt"), {'S', 'E', 'C', 'R'});
         Replace(d, [&](const std::string& p) { fs::create_directory_symlink(dir.File("elsewhere"), p); });
       },
       d, "it is no longer a folder"},
      {"a folder swapped for another like it",
       [&] {
         fs::rename(d, dir.File("d-before"));
         fs::create_directories(d);
         writer::WriteFileBytes(d + "/c.txt", {'S', 'E', 'C', 'R'});
       },
       d, "another folder stands in its place"},
      // Made before the old one goes, as the file above.
      {"a link swapped for another",
       [&] {
         fs::create_symlink("../b.txt", l + ".new");
         fs::rename(l + ".new", l);
       },
       l, "another symbolic link stands in its place"},
      {"a link swapped for a file of its target's size",
       [&] { Replace(l, [](const std::string& p) { writer::WriteFileBytes(p, TBytes(8, 'x')); }); }, l,
       "it is no longer a symbolic link"},
      {"the tree swapped for another like it",
       [&] {
         fs::rename(tree, dir.File("tree-before"));
         fs::copy(dir.File("tree-before"), tree, fs::copy_options::recursive);
       },
       tree, "another folder stands in its place"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    fs::remove_all(tree);
    for (const char* left : {"tree-before", "d-before", "elsewhere"}) fs::remove_all(dir.File(left));
    SetUp();
    writer::WriteFileBytes(out, {'o', 'l', 'd'});
    try {
      BuildInProcess({"build", "-o", out, "--app-name", "x", "--setup", setup, "--files", tree}, c.Change);
      ADD_FAILURE() << "built";
    } catch (const distpack::ERefused& e) {
      const std::string what = e.what();
      EXPECT_NE(what.find(c.Path + " changed while it was being packed: " + c.Says), std::string::npos) << what;
    }
    EXPECT_EQ(writer::ReadFileBytes(out), (TBytes{'o', 'l', 'd'}));
    // Nothing beside OUT but what the test made.
    for (const auto& e : fs::directory_iterator(dir.Path()))
      EXPECT_EQ(e.path().filename().string().find(".partial"), std::string::npos) << e.path();
  }
}

// 2,047 folders of one letter and a name of one: the longest path the manifest carries, 4,095
// bytes. Each folder holds the next and a file behind it, so that the copy climbs back up the
// whole way, opening again from the root what it let go. A limit of 100 open files leaves
// room for the folders held open and nothing like one each.
TEST_F(TreeCopy, TheDeepestTreeTheManifestTakesIsPackedWithFewFoldersOpen) {
  constexpr int Depth = 2047;
  const std::string deep = dir.File("deep");
  fs::create_directories(deep);
  // Made by descriptors: the whole path is longer than one call takes.
  int at = ::open(deep.c_str(), O_RDONLY | O_DIRECTORY);
  for (int d = 1; d <= Depth; ++d) {
    ASSERT_EQ(::mkdirat(at, "a", 0755), 0) << d;
    const int file = ::openat(at, "z", O_WRONLY | O_CREAT | O_EXCL, 0644);
    ASSERT_GE(file, 0) << d;
    ASSERT_EQ(::write(file, "z", 1), 1);
    ::close(file);
    const int next = ::openat(at, "a", O_RDONLY | O_DIRECTORY);
    ::close(at);
    at = next;
  }
  ::close(at);
  TRunOptions limited;
  limited.OpenFileLimit = 100;
  const TRunResult r = RunDistpack({"build", "-o", out, "--app-name", "Deep", "--setup", setup, "--files", deep}, limited);
  ASSERT_EQ(r.ExitCode, 0) << r.Err;
  const TInspectOutcome o = InspectInProcess(out);
  ASSERT_EQ(o.Code, 0) << o.Problem->What;
  ASSERT_EQ(o.Entries.size(), 2u * Depth);
  std::string deepest;
  for (int d = 1; d <= Depth; ++d) deepest += d == 1 ? "a" : "/a";
  EXPECT_EQ(o.Entries[Depth - 1].Path, deepest);
  EXPECT_EQ(o.Entries[Depth].Path, deepest.substr(0, deepest.size() - 1) + "z");
  EXPECT_EQ(o.Entries.back().Path, "z");
  EXPECT_EQ(o.Entries.back().Size, 1u);
}

}  // namespace
