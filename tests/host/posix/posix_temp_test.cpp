// The temporary file on POSIX: a private folder under $TMPDIR, an exclusive file of mode 0700,
// no link followed, and nothing left behind.
#include <gtest/gtest.h>

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "host/arg_list.h"
#include "host/posix/posix_host.h"
#include "loader/fault_text.h"
#include "runtime/file_channel.h"
#include "runtime/short_string.h"
#include "tests/support/posix/posix_test_support.h"
#include "tests/support/temp_dir.h"

namespace {

char* NoArgs[] = {nullptr};

struct TCreated {
  std::string Path;
  std::string Folder;
  TTempProgram Program;
};

std::optional<TCreated> Create(TPosixHost& host, TTempFailure* failure = nullptr) {
  TTempFailure why;
  TCreated c;
  if (!host.CreateTempProgram("INS", c.Program, why)) {
    if (failure != nullptr) *failure = why;
    return std::nullopt;
  }
  c.Path = std::string(c.Program.Path.view());
  c.Folder = c.Path.substr(0, c.Path.rfind('/'));
  return c;
}

// Writes Content into the program through the host's writer.
void Write(TPosixHost& host, TCreated& c, const std::string& content) {
  TFileChannel writer;
  ASSERT_FALSE(host.OpenTempWriter(c.Program, writer));
  WriteExact(writer, content.data(), static_cast<uint32_t>(content.size()));
  CloseChannel(writer);
}

// Starts the program with Items and waits; its exit code, or -1 when it did not start.
int RunProgram(TPosixHost& host, TCreated& c, const std::vector<std::string>& items) {
  TArgList args;
  for (const std::string& item : items) EXPECT_TRUE(args.Add(item));
  TStartedProgram started;
  if (host.StartProgram(c.Program, args, started) != TStartResult::Started) return -1;
  return host.WaitForProgram(started);
}

}  // namespace

TEST(PosixTempFile, PrivateFolderUnderTmpdirAndGoneAfterDelete) {
  TTempDir dir;
  // Links planted at names the loader might choose do not draw it anywhere.
  TTempDir elsewhere;
  for (const char* name : {"INS", "INSXXXXXX", "INS0000.tmp", "INSAAAAAAAA", "INSXXXXXXXX"})
    ASSERT_EQ(::symlink(elsewhere.Path().c_str(), dir.File(name).c_str()), 0);
  TEnvVar tmpdir("TMPDIR", dir.Path().c_str());
  TPosixHost host(0, NoArgs);

  std::optional<TCreated> c = Create(host);
  ASSERT_TRUE(c);
  EXPECT_EQ(c->Path.size(), std::strlen(c->Path.c_str()));
  // <TMPDIR>/INS????????/INS????.tmp
  EXPECT_EQ(c->Folder.substr(0, c->Folder.rfind('/')), dir.Path());
  EXPECT_EQ(c->Folder.substr(dir.Path().size(), 4), "/INS");
  EXPECT_EQ(c->Path.substr(c->Folder.size(), 4), "/INS");
  EXPECT_EQ(c->Path.substr(c->Path.size() - 4), ".tmp");

  struct stat st;
  ASSERT_EQ(::lstat(c->Folder.c_str(), &st), 0);
  EXPECT_TRUE(S_ISDIR(st.st_mode));
  EXPECT_EQ(st.st_mode & 07777, 0700u);
  EXPECT_EQ(st.st_uid, ::geteuid());
  ASSERT_EQ(::lstat(c->Path.c_str(), &st), 0);
  EXPECT_TRUE(S_ISREG(st.st_mode));
  EXPECT_EQ(st.st_mode & 07777, 0700u);
  EXPECT_EQ(st.st_size, 0);
  EXPECT_EQ(Entries(c->Folder).size(), 1u);
  EXPECT_TRUE(Entries(elsewhere.Path()).empty());

  TTempProgram same = c->Program;
  EXPECT_TRUE(host.RemoveTempProgram(c->Program));
  EXPECT_NE(::lstat(c->Folder.c_str(), &st), 0);
  EXPECT_EQ(Entries(dir.Path()),
            (std::vector<std::string>{"INS", "INS0000.tmp", "INSAAAAAAAA", "INSXXXXXX", "INSXXXXXXXX"}));
  // Removing it again fails quietly.
  EXPECT_FALSE(host.RemoveTempProgram(same));
}

TEST(PosixTempFile, ModeIsExactWhateverTheUmask) {
  TTempDir dir;
  TEnvVar tmpdir("TMPDIR", dir.Path().c_str());
  TPosixHost host(0, NoArgs);
  mode_t old = ::umask(0177);
  std::optional<TCreated> c = Create(host);
  ::umask(old);
  ASSERT_TRUE(c);
  struct stat st;
  ASSERT_EQ(::stat(c->Folder.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0700u);
  ASSERT_EQ(::stat(c->Path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0700u);
  EXPECT_TRUE(host.RemoveTempProgram(c->Program));
  EXPECT_TRUE(Entries(dir.Path()).empty());
}

TEST(PosixTempFile, WhichFolderIsUsed) {
  TTempDir dir;
  struct Row {
    std::optional<std::string> Tmpdir;
    std::string Base;
  } rows[] = {
      {std::nullopt, "/tmp"},
      {"", "/tmp"},
      {"relative/dir", "/tmp"},
      {dir.Path() + "//", dir.Path()},
  };
  for (const Row& r : rows) {
    TEnvVar tmpdir("TMPDIR", r.Tmpdir ? r.Tmpdir->c_str() : nullptr);
    TPosixHost host(0, NoArgs);
    std::optional<TCreated> c = Create(host);
    ASSERT_TRUE(c) << r.Base;
    EXPECT_EQ(c->Path.substr(0, r.Base.size() + 4), r.Base + "/INS");
    EXPECT_TRUE(host.RemoveTempProgram(c->Program));
    EXPECT_NE(::access(c->Folder.c_str(), F_OK), 0);
  }
  EXPECT_TRUE(Entries(dir.Path()).empty());
}

TEST(PosixTempFile, FailsLeavingNothingWhenThePathWouldNotFit) {
  TTempDir dir;
  // The path is the folder's length plus 24: "/INS" and eight characters, "/INS", four and ".tmp".
  for (size_t baseLen : {size_t{231}, size_t{232}}) {
    std::string base = dir.Path() + "/" + std::string(baseLen - dir.Path().size() - 1, 'b');
    ASSERT_EQ(base.size(), baseLen);
    ASSERT_EQ(::mkdir(base.c_str(), 0700), 0);
    TEnvVar tmpdir("TMPDIR", base.c_str());
    TPosixHost host(0, NoArgs);
    std::optional<TCreated> c = Create(host);
    if (baseLen == 231) {
      ASSERT_TRUE(c);
      EXPECT_EQ(c->Path.size(), 255u);
      EXPECT_TRUE(host.RemoveTempProgram(c->Program));
    } else {
      EXPECT_FALSE(c);
    }
    EXPECT_TRUE(Entries(base).empty()) << baseLen;
    ::rmdir(base.c_str());
  }
}

TEST(PosixTempFile, FailsWhenTmpdirIsMissing) {
  TTempDir dir;
  TEnvVar tmpdir("TMPDIR", dir.File("missing").c_str());
  TPosixHost host(0, NoArgs);
  EXPECT_FALSE(Create(host));
  EXPECT_TRUE(Entries(dir.Path()).empty());
}

TEST(PosixTempFile, OneAtATime) {
  TTempDir dir;
  TEnvVar tmpdir("TMPDIR", dir.Path().c_str());
  TPosixHost host(0, NoArgs);
  std::optional<TCreated> first = Create(host);
  ASSERT_TRUE(first);
  EXPECT_FALSE(Create(host));
  EXPECT_EQ(Entries(dir.Path()).size(), 1u);
  EXPECT_TRUE(host.RemoveTempProgram(first->Program));
  std::optional<TCreated> again = Create(host);
  ASSERT_TRUE(again);
  EXPECT_TRUE(host.RemoveTempProgram(again->Program));
  EXPECT_TRUE(Entries(dir.Path()).empty());
}

// The file is written through the descriptor held since its creation: a link put in its place
// meanwhile is neither followed nor written.
TEST(PosixTempFile, ANamePlantedInItsPlaceIsNeverWritten) {
  TTempDir dir;
  TTempDir elsewhere;
  std::string target = elsewhere.File("victim");
  WriteText(target, "precious");
  TEnvVar tmpdir("TMPDIR", dir.Path().c_str());
  TPosixHost host(0, NoArgs);
  THostScope scope(host);
  std::optional<TCreated> c = Create(host);
  ASSERT_TRUE(c);

  ASSERT_EQ(::unlink(c->Path.c_str()), 0);
  ASSERT_EQ(::symlink(target.c_str(), c->Path.c_str()), 0);
  Write(host, *c, "mine");
  EXPECT_EQ(ReadText(target), "precious");

  // The deletion takes the link, not its target, and the folder with it.
  EXPECT_TRUE(host.RemoveTempProgram(c->Program));
  EXPECT_EQ(ReadText(target), "precious");
  EXPECT_TRUE(Entries(dir.Path()).empty());
}

namespace {

// A folder at path with the mode given (whatever the umask), owned by owner when that is not -1.
void MakeFolder(const std::string& path, mode_t mode, uid_t owner = static_cast<uid_t>(-1)) {
  ASSERT_EQ(::mkdir(path.c_str(), 0700), 0) << path;
  ASSERT_EQ(::chmod(path.c_str(), mode), 0) << path;
  if (owner != static_cast<uid_t>(-1)) {
    ASSERT_EQ(::chown(path.c_str(), owner, static_cast<gid_t>(-1)), 0) << path;
  }
}

}  // namespace

// A $TMPDIR whose way another user could change is refused, naming the folder or link that
// could be changed, and nothing is made in it.
TEST(PosixTempFile, TmpdirThatAnotherUserCouldChangeIsRefused) {
  struct Row {
    std::string What;
    std::function<std::string(const TTempDir&)> Setup;  // gives $TMPDIR
    std::string Refused;                                 // the folder or link named; empty: accepted
    bool NeedsOtherUser = false;
  } rows[] = {
      {"a folder of ours", [](const TTempDir& d) { MakeFolder(d.File("t"), 0700); return d.File("t"); }, ""},
      {"a sticky folder open to all, ours",
       [](const TTempDir& d) { MakeFolder(d.File("t"), 01777); return d.File("t"); }, ""},
      {"open to all, not sticky",
       [](const TTempDir& d) { MakeFolder(d.File("t"), 0777); return d.File("t"); }, "folder @/t"},
      {"open to the group",
       [](const TTempDir& d) { MakeFolder(d.File("t"), 0770); return d.File("t"); }, "folder @/t"},
      {"below a folder open to all",
       [](const TTempDir& d) {
         MakeFolder(d.File("open"), 0777);
         MakeFolder(d.File("open/t"), 0700);
         return d.File("open/t");
       },
       "folder @/open"},
      {"a link to a safe folder, in a folder open to all",
       [](const TTempDir& d) {
         MakeFolder(d.File("t"), 0700);
         MakeFolder(d.File("open"), 0777);
         EXPECT_EQ(::symlink(d.File("t").c_str(), d.File("open/link").c_str()), 0);
         return d.File("open/link");
       },
       "folder @/open"},
      {"a link to a folder open to all",
       [](const TTempDir& d) {
         MakeFolder(d.File("open"), 0777);
         EXPECT_EQ(::symlink(d.File("open").c_str(), d.File("link").c_str()), 0);
         return d.File("link");
       },
       "folder @/open"},
      {"links, relative and with .., to a safe folder",
       [](const TTempDir& d) {
         MakeFolder(d.File("a"), 0700);
         MakeFolder(d.File("a/t"), 0700);
         EXPECT_EQ(::symlink("a/./t", d.File("l1").c_str()), 0);
         EXPECT_EQ(::symlink("../l1", d.File("a/l2").c_str()), 0);
         return d.File("a/l2");
       },
       ""},
      {"a sticky folder of another user",
       [](const TTempDir& d) { MakeFolder(d.File("t"), 01777, *OtherUser()); return d.File("t"); }, "folder @/t", true},
      {"a folder of another user",
       [](const TTempDir& d) { MakeFolder(d.File("t"), 0755, *OtherUser()); return d.File("t"); }, "folder @/t", true},
      {"a link of another user in a sticky folder",
       [](const TTempDir& d) {
         MakeFolder(d.File("t"), 0700);
         MakeFolder(d.File("sticky"), 01777);
         EXPECT_EQ(::symlink(d.File("t").c_str(), d.File("sticky/link").c_str()), 0);
         EXPECT_EQ(::lchown(d.File("sticky/link").c_str(), *OtherUser(), static_cast<gid_t>(-1)), 0);
         return d.File("sticky/link");
       },
       "link @/sticky/link", true},
  };
  for (const Row& r : rows) {
    if (r.NeedsOtherUser && !OtherUser()) {
      std::printf("skipped (needs root, to give a folder to nobody): %s\n", r.What.c_str());
      continue;
    }
    TTempDir dir;
    std::string tmp = r.Setup(dir);
    TEnvVar tmpdir("TMPDIR", tmp.c_str());
    TPosixHost host(0, NoArgs);
    TTempFailure failure;
    std::optional<TCreated> c = Create(host, &failure);
    if (r.Refused.empty()) {
      ASSERT_TRUE(c) << r.What << ": " << failure.Folder.view();
      EXPECT_EQ(c->Path.substr(0, tmp.size() + 4), tmp + "/INS") << r.What;
      EXPECT_TRUE(host.RemoveTempProgram(c->Program)) << r.What;
    } else {
      EXPECT_FALSE(c) << r.What;
      std::string named = r.Refused;
      named.replace(named.find('@'), 1, dir.Path());
      const bool link = named.rfind("link ", 0) == 0;
      EXPECT_EQ(failure.Kind, link ? TTempFailureKind::LinkChangeable : TTempFailureKind::FolderChangeable) << r.What;
      EXPECT_EQ((link ? "link " : "folder ") + std::string(failure.Folder.view()), named) << r.What;
      EXPECT_FALSE(failure.FolderCut);
    }
    // Nothing was made anywhere in it.
    for (const std::string& name : Entries(tmp)) {
      EXPECT_NE(name.rfind("INS", 0), 0u) << r.What << ": " << name;
    }
  }
}

TEST(PosixTempFile, TheReasonNamesTheEndOfALongFolder) {
  TTempDir dir;
  std::string deep = dir.Path();
  while (deep.size() < 400) {
    deep += "/" + std::string(60, 'd');
    ASSERT_EQ(::mkdir(deep.c_str(), 0700), 0);
  }
  ASSERT_EQ(::chmod(deep.c_str(), 0777), 0);
  TEnvVar tmpdir("TMPDIR", deep.c_str());
  TPosixHost host(0, NoArgs);
  TTempFailure failure;
  // Too long for the file's path: said so, with the folder's end.
  EXPECT_FALSE(Create(host, &failure));
  EXPECT_EQ(failure.Kind, TTempFailureKind::FolderPathTooLong);
  EXPECT_TRUE(failure.FolderCut);
  EXPECT_EQ(failure.Folder.view(), std::string_view(deep).substr(deep.size() - 255));
  // The box's reason holds at most 200 characters, the folder's end among them.
  const std::string box(ErrorBoxText(RefusalFault(TRefusal::TempFolderPathTooLong, failure.Folder, true)).view());
  const std::string head = "Unable to create a temporary file: ", tail = ". Setup aborted";
  ASSERT_EQ(box.rfind(head, 0), 0u) << box;
  const std::string reason = box.substr(head.size(), box.size() - head.size() - tail.size());
  EXPECT_LE(reason.size(), 200u);
  EXPECT_EQ(reason.rfind("the path of the temporary folder is too long: ...", 0), 0u) << reason;
  EXPECT_EQ(reason.substr(reason.size() - 60), std::string(60, 'd'));
}

// Whatever happens to the names between the writing and the start, what runs is what was
// written, or nothing.
TEST(PosixTempFile, WhatRunsIsWhatWasWrittenWhateverBecomesOfTheNames) {
  const std::string shell = ReadText("/bin/sh");
  struct Row {
    std::string What;
    std::string Program;  // what the loader writes
    bool Plant;           // a folder of the same name, holding another program of the same name
    int Expected;         // the exit code, or -1: not started
  } rows[] = {
      {"a program, its folder swapped", shell, true, 42},
      {"a program, its folder gone", shell, false, 42},
      {"a script, its folder swapped", "#!/bin/sh\nexit 42\n", true, -1},
      {"a script, its folder gone", "#!/bin/sh\nexit 42\n", false, -1},
  };
  for (const Row& r : rows) {
    TTempDir dir;
    TEnvVar tmpdir("TMPDIR", dir.Path().c_str());
    TPosixHost host(0, NoArgs);
    THostScope scope(host);
    std::optional<TCreated> c = Create(host);
    ASSERT_TRUE(c);
    Write(host, *c, r.Program);

    ASSERT_EQ(::rename(c->Folder.c_str(), dir.File("moved").c_str()), 0);
    if (r.Plant) {
      ASSERT_EQ(::mkdir(c->Folder.c_str(), 0700), 0);
      WriteText(c->Path, "#!/bin/sh\nexit 7\n");
      ASSERT_EQ(::chmod(c->Path.c_str(), 0700), 0);
    }
    EXPECT_EQ(RunProgram(host, *c, {"-c", "exit 42"}), r.Expected) << r.What;

    // The file written is gone, and the planted folder is left as it is.
    EXPECT_EQ(host.RemoveTempProgram(c->Program), true) << r.What;
    EXPECT_TRUE(Entries(dir.File("moved")).empty()) << r.What;
    if (r.Plant) {
      EXPECT_EQ(ReadText(c->Path), "#!/bin/sh\nexit 7\n") << r.What;
    }
  }
}

// A #! script, which cannot run from a descriptor, runs from its path while that names it.
TEST(PosixTempFile, AScriptRunsFromItsPath) {
  TTempDir dir;
  TEnvVar tmpdir("TMPDIR", dir.Path().c_str());
  TPosixHost host(0, NoArgs);
  THostScope scope(host);
  std::optional<TCreated> c = Create(host);
  ASSERT_TRUE(c);
  Write(host, *c, "#!/bin/sh\n[ \"$0\" = \"" + c->Path + "\" ] && exit $1\nexit 1\n");
  EXPECT_EQ(RunProgram(host, *c, {"33"}), 33);
  // Once started, it is not written any more.
  TFileChannel writer;
  EXPECT_EQ(host.OpenTempWriter(c->Program, writer).Code, TIoCode::AccessDenied);
  EXPECT_TRUE(host.RemoveTempProgram(c->Program));
  EXPECT_TRUE(Entries(dir.Path()).empty());
}

// The host knows its program by the handle it gave, never by a name: a handle it did not give,
// naming another file, removes, writes and starts nothing.
TEST(PosixTempFile, OnlyItsOwnHandleIsTakenNeverAName) {
  TTempDir dir;
  TEnvVar tmpdir("TMPDIR", dir.Path().c_str());
  TPosixHost host(0, NoArgs);
  WriteText(dir.File("plain"), "x");
  TTempProgram other;
  other.Path = TShortString(dir.File("plain"));
  other.Id = 77;
  EXPECT_FALSE(host.RemoveTempProgram(other));
  std::optional<TCreated> c = Create(host);
  ASSERT_TRUE(c);
  TFileChannel writer;
  EXPECT_TRUE(host.OpenTempWriter(other, writer));
  TArgList args;
  TStartedProgram started;
  EXPECT_EQ(host.StartProgram(other, args, started), TStartResult::CannotRun);
  // Its own file's name on another handle is no handle of it.
  TTempProgram named = other;
  named.Path = c->Program.Path;
  EXPECT_FALSE(host.RemoveTempProgram(named));
  EXPECT_EQ(::access(c->Path.c_str(), F_OK), 0);
  EXPECT_EQ(ReadText(dir.File("plain")), "x");
  EXPECT_TRUE(host.RemoveTempProgram(c->Program));
  EXPECT_EQ(Entries(dir.Path()), (std::vector<std::string>{"plain"}));
}
