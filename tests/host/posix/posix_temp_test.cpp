// The temporary file on POSIX: a private folder under $TMPDIR, an exclusive file of mode 0700,
// no link followed, and nothing left behind.
#include <gtest/gtest.h>

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "host/exceptions.h"
#include "host/file_services.h"
#include "host/posix/posix_host.h"
#include "tests/support/posix/posix_test_support.h"
#include "tests/support/temp_dir.h"

namespace {

char* NoArgs[] = {nullptr};

struct TCreated {
  std::string Path;
  std::string Folder;
};

std::optional<TCreated> Create(TPosixHost& host) {
  char buffer[CTextBufferSize];
  std::memset(buffer, 0x5A, sizeof buffer);
  if (host.CreateTempFile("INS", buffer) == 0) return std::nullopt;
  TCreated c;
  c.Path = buffer;
  c.Folder = c.Path.substr(0, c.Path.rfind('/'));
  return c;
}

}  // namespace

TEST(PosixTempFile, PrivateFolderUnderTmpdirAndGoneAfterDelete) {
  TTempDir dir;
  // Links planted at names the loader might choose do not draw it anywhere.
  TTempDir elsewhere;
  for (const char* name : {"INS", "INSXXXXXX", "INS0000.tmp", "INSAAAAAA"})
    ASSERT_EQ(::symlink(elsewhere.Path().c_str(), dir.File(name).c_str()), 0);
  TEnvVar tmpdir("TMPDIR", dir.Path().c_str());
  TPosixHost host(0, NoArgs);

  std::optional<TCreated> c = Create(host);
  ASSERT_TRUE(c);
  EXPECT_EQ(c->Path.size(), std::strlen(c->Path.c_str()));
  // <TMPDIR>/INS??????/INS????.tmp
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

  EXPECT_TRUE(host.DeleteByName(c->Path.c_str()));
  EXPECT_NE(::lstat(c->Folder.c_str(), &st), 0);
  EXPECT_EQ(Entries(dir.Path()), (std::vector<std::string>{"INS", "INS0000.tmp", "INSAAAAAA", "INSXXXXXX"}));
  // Deleting it again, or any missing file, fails quietly.
  EXPECT_FALSE(host.DeleteByName(c->Path.c_str()));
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
  EXPECT_TRUE(host.DeleteByName(c->Path.c_str()));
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
    EXPECT_TRUE(host.DeleteByName(c->Path.c_str()));
    EXPECT_NE(::access(c->Folder.c_str(), F_OK), 0);
  }
  EXPECT_TRUE(Entries(dir.Path()).empty());
}

TEST(PosixTempFile, FailsLeavingNothingWhenThePathWouldNotFit) {
  TTempDir dir;
  // The path is the folder's length plus 22: "/INS" and six characters, "/INS", four and ".tmp".
  for (size_t baseLen : {size_t{233}, size_t{234}}) {
    std::string base = dir.Path() + "/" + std::string(baseLen - dir.Path().size() - 1, 'b');
    ASSERT_EQ(base.size(), baseLen);
    ASSERT_EQ(::mkdir(base.c_str(), 0700), 0);
    TEnvVar tmpdir("TMPDIR", base.c_str());
    TPosixHost host(0, NoArgs);
    std::optional<TCreated> c = Create(host);
    if (baseLen == 233) {
      ASSERT_TRUE(c);
      EXPECT_EQ(c->Path.size(), 255u);
      EXPECT_TRUE(host.DeleteByName(c->Path.c_str()));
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
  EXPECT_TRUE(host.DeleteByName(first->Path.c_str()));
  std::optional<TCreated> again = Create(host);
  ASSERT_TRUE(again);
  EXPECT_TRUE(host.DeleteByName(again->Path.c_str()));
  EXPECT_TRUE(Entries(dir.Path()).empty());
}

TEST(PosixTempFile, LinkPlantedInItsPlaceIsNotFollowed) {
  TTempDir dir;
  TTempDir elsewhere;
  std::string target = elsewhere.File("victim");
  WriteText(target, "precious");
  TEnvVar tmpdir("TMPDIR", dir.Path().c_str());
  TPosixHost host(0, NoArgs);
  THostScope scope(host);
  std::optional<TCreated> c = Create(host);
  ASSERT_TRUE(c);

  // Swapped between creation and the reopening by name.
  ASSERT_EQ(::unlink(c->Path.c_str()), 0);
  ASSERT_EQ(::symlink(target.c_str(), c->Path.c_str()), 0);
  TFileChannel writer;
  EXPECT_THROW(CreateForWrite(writer, TShortString(std::string_view(c->Path))), EInOutError);
  EXPECT_FALSE(writer.IsOpen());
  EXPECT_EQ(ReadText(target), "precious");

  // The deletion takes the link, not its target, and the folder with it.
  EXPECT_TRUE(host.DeleteByName(c->Path.c_str()));
  EXPECT_EQ(ReadText(target), "precious");
  EXPECT_TRUE(Entries(dir.Path()).empty());
}

TEST(PosixTempFile, DeleteByNameOfOtherFiles) {
  TTempDir dir;
  TPosixHost host(0, NoArgs);
  WriteText(dir.File("plain"), "x");
  EXPECT_TRUE(host.DeleteByName(dir.File("plain").c_str()));
  EXPECT_FALSE(host.DeleteByName(dir.File("plain").c_str()));
  EXPECT_TRUE(Entries(dir.Path()).empty());
}
