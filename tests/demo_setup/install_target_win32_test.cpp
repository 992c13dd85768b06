// demo-setup's install target on Windows (under Wine in CI), in a real folder: names made
// exactly, in UTF-16, a rollback that takes back what the run made and nothing else, nothing
// that exists overwritten, and the names that mean another entry on Windows refused.
#define WIN32_LEAN_AND_MEAN
#define NOMINMAX
#include <windows.h>

#include <gtest/gtest.h>

#include <csignal>
#include <map>
#include <string>

#include "tests/support/temp_dir.h"
#include "tools/common/utf16.h"
#include "tools/demo-setup/install_target.h"

namespace {

using demo_setup::EInstallError;
using demo_setup::TInstallTarget;

std::wstring W(const std::string& utf8) {
  std::u16string out;
  EXPECT_TRUE(text16::Utf8ToUtf16(utf8, out)) << utf8;
  return std::wstring(out.begin(), out.end());
}

std::string U(const std::wstring& wide) {
  std::string out;
  EXPECT_TRUE(text16::Utf16ToUtf8(std::u16string(wide.begin(), wide.end()), out));
  return out;
}

const std::string Cyrillic = "\xD0\x96\xD1\x83\xD0\xBA";             // Жук
const std::string Cjk = "\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E.txt";  // 日本語.txt

// Everything below Folder, as the system lists it: a folder as "PATH/", a file as "PATH" and
// its bytes.
void Walk(const std::wstring& folder, const std::string& prefix, std::map<std::string, std::string>& out) {
  WIN32_FIND_DATAW found;
  HANDLE h = ::FindFirstFileW((folder + L"\\*").c_str(), &found);
  if (h == INVALID_HANDLE_VALUE) return;
  do {
    const std::wstring name = found.cFileName;
    if (name == L"." || name == L"..") continue;
    const std::string path = prefix + U(name);
    if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
      out[path + "/"] = "";
      Walk(folder + L"\\" + name, path + "/", out);
      continue;
    }
    HANDLE f = ::CreateFileW((folder + L"\\" + name).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0,
                             nullptr);
    std::string bytes(found.nFileSizeLow, '\0');
    DWORD got = 0;
    if (f != INVALID_HANDLE_VALUE) {
      if (!bytes.empty()) ::ReadFile(f, bytes.data(), static_cast<DWORD>(bytes.size()), &got, nullptr);
      ::CloseHandle(f);
    }
    out[path] = bytes.substr(0, got);
  } while (::FindNextFileW(h, &found));
  ::FindClose(h);
}

std::map<std::string, std::string> Snapshot(const std::string& folder) {
  std::map<std::string, std::string> out;
  Walk(W(folder), "", out);
  return out;
}

void PutFile(const std::string& path, const std::string& bytes) {
  HANDLE f = ::CreateFileW(W(path).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr);
  ASSERT_NE(f, INVALID_HANDLE_VALUE) << path;
  DWORD put;
  ::WriteFile(f, bytes.data(), static_cast<DWORD>(bytes.size()), &put, nullptr);
  ::CloseHandle(f);
}

void Write(TInstallTarget& target, size_t depth, const std::string& name, const std::string& bytes) {
  auto file = target.CreateFile(depth, name);
  file->Write(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
  file->Finish(0644);
}

// The text of the EInstallError that Run throws, or "" when it throws none.
template <class F>
std::string RefusalOf(F&& run) {
  try {
    run();
  } catch (const EInstallError& e) {
    return e.what();
  }
  return "";
}

// The current folder, set for one test.
class TCurrentFolder {
 public:
  explicit TCurrentFolder(const std::string& folder) {
    wchar_t saved[MAX_PATH];
    ::GetCurrentDirectoryW(MAX_PATH, saved);
    Saved = saved;
    ::SetCurrentDirectoryW(W(folder).c_str());
  }
  ~TCurrentFolder() { ::SetCurrentDirectoryW(Saved.c_str()); }

 private:
  std::wstring Saved;
};

class Win32InstallTarget : public ::testing::Test {
 protected:
  TTempDir dir;
  std::string target = dir.File("target");
};

TEST_F(Win32InstallTarget, NamesAreMadeExactlyAndKeptOnCommit) {
  auto t = TInstallTarget::Open(target, false);  // missing: made
  t->MakeFolder(0, Cyrillic, 0755);
  Write(*t, 1, Cjk, "abc");
  t->MakeFolder(1, "deep", 0700);
  Write(*t, 2, "empty", "");
  t->MakeFolder(0, "b", 0755);
  Write(*t, 1, "x", std::string(100000, 'x'));
  t->Commit();
  t.reset();
  const std::map<std::string, std::string> expected = {
      {Cyrillic + "/", ""}, {Cyrillic + "/" + Cjk, "abc"},    {Cyrillic + "/deep/", ""}, {Cyrillic + "/deep/empty", ""},
      {"b/", ""},           {"b/x", std::string(100000, 'x')}};
  EXPECT_EQ(Snapshot(target), expected);
}

TEST_F(Win32InstallTarget, ARollbackTakesBackWhatTheRunMadeAndNothingElse) {
  ::CreateDirectoryW(W(target).c_str(), nullptr);
  ::CreateDirectoryW(W(target + "\\keep").c_str(), nullptr);
  PutFile(target + "\\keep\\old.txt", "old");
  {
    auto t = TInstallTarget::Open(target, false);
    t->MakeFolder(0, "keep", 0755);  // there already: used as it is
    Write(*t, 1, "new.txt", "new");
    t->MakeFolder(0, "made", 0755);
    t->MakeFolder(1, Cyrillic, 0755);
    Write(*t, 2, Cjk, "bytes");
    EXPECT_EQ(t->Rollback(), std::vector<std::string>());
  }
  EXPECT_EQ(Snapshot(target), (std::map<std::string, std::string>{{"keep/", ""}, {"keep/old.txt", "old"}}));

  // A target the run made goes with it, also when the run ends without a commit.
  {
    auto t = TInstallTarget::Open(dir.File("new target"), false);
    t->MakeFolder(0, "a", 0755);
    Write(*t, 1, "f", "f");
  }
  EXPECT_EQ(::GetFileAttributesW(W(dir.File("new target")).c_str()), INVALID_FILE_ATTRIBUTES);
}

TEST_F(Win32InstallTarget, AFolderNamedAfterTheApplicationIsNewAndOneNameWindowsHolds) {
  TCurrentFolder here(dir.Path());
  {
    auto t = TInstallTarget::Open("My App " + Cyrillic, true);
    Write(*t, 0, "f", "f");
    t->Commit();
  }
  EXPECT_EQ(Snapshot(dir.File("My App " + Cyrillic)), (std::map<std::string, std::string>{{"f", "f"}}));
  EXPECT_NE(RefusalOf([&] { TInstallTarget::Open("My App " + Cyrillic, true); }).find("already exists"),
            std::string::npos);
  for (const std::string name : {"..\\up", "CON", "a:b", "App."}) {
    const std::string why = RefusalOf([&] { TInstallTarget::Open(name, true); });
    EXPECT_NE(why.find("gives no folder name on Windows"), std::string::npos) << name << ": " << why;
  }
  EXPECT_EQ(Snapshot(dir.Path()).size(), 2u) << "only My App and its file";
}

TEST_F(Win32InstallTarget, NothingThatExistsIsOverwritten) {
  ::CreateDirectoryW(W(target).c_str(), nullptr);
  PutFile(target + "\\a.txt", "old");
  PutFile(target + "\\dir", "a file");
  auto t = TInstallTarget::Open(target, false);
  for (const std::string name : {"a.txt", "A.TXT"})
    EXPECT_NE(RefusalOf([&] { t->CreateFile(0, name); }).find("already exists"), std::string::npos) << name;
  EXPECT_NE(RefusalOf([&] { t->MakeFolder(0, "dir", 0755); }).find("is not a folder"), std::string::npos);
  EXPECT_EQ(t->Rollback(), std::vector<std::string>());
  EXPECT_EQ(Snapshot(target), (std::map<std::string, std::string>{{"a.txt", "old"}, {"dir", "a file"}}));
}

// A file has its name only once it is whole: until Finish it lies under a temporary name, and
// a name taken meanwhile (in any letter case) is not replaced.
TEST_F(Win32InstallTarget, AFileTakesItsNameOnlyWhenFinishedAndReplacesNothing) {
  ::CreateDirectoryW(W(target).c_str(), nullptr);
  auto t = TInstallTarget::Open(target, false);
  auto file = t->CreateFile(0, Cjk);
  file->Write(reinterpret_cast<const uint8_t*>("abc"), 3);
  EXPECT_EQ(::GetFileAttributesW(W(target + "\\" + Cjk).c_str()), INVALID_FILE_ATTRIBUTES);
  EXPECT_EQ(Snapshot(target).size(), 1u);  // the temporary name alone
  file->Finish(0644);
  EXPECT_EQ(Snapshot(target), (std::map<std::string, std::string>{{Cjk, "abc"}}));

  auto late = t->CreateFile(0, "late.txt");
  late->Write(reinterpret_cast<const uint8_t*>("new"), 3);
  PutFile(target + "\\LATE.TXT", "there first");
  EXPECT_NE(RefusalOf([&] { late->Finish(0644); }).find("already exists"), std::string::npos);
  late.reset();
  EXPECT_EQ(t->Rollback(), std::vector<std::string>());
  EXPECT_EQ(Snapshot(target), (std::map<std::string, std::string>{{"LATE.TXT", "there first"}}));
}

// Letter case and short names: what the list holds as two names is one entry on Windows.
TEST_F(Win32InstallTarget, NamesThatMeanAnotherEntryOnWindowsAreRefused) {
  ::CreateDirectoryW(W(target).c_str(), nullptr);
  ::CreateDirectoryW(W(target + "\\Long folder name").c_str(), nullptr);
  wchar_t shortPath[MAX_PATH];
  ASSERT_NE(::GetShortPathNameW(W(target + "\\Long folder name").c_str(), shortPath, MAX_PATH), 0u);
  const std::wstring s = shortPath;
  const std::string alias = U(s.substr(s.find_last_of(L'\\') + 1));
  ASSERT_NE(alias, "Long folder name");

  auto t = TInstallTarget::Open(target, false);
  t->MakeFolder(0, "Docs", 0755);
  const std::string twice = RefusalOf([&] { t->MakeFolder(0, "docs", 0755); });
  EXPECT_NE(twice.find("made under another name"), std::string::npos) << twice;
  const std::string aliased = RefusalOf([&] { t->MakeFolder(0, alias, 0755); });
  EXPECT_NE(aliased.find(alias + " leads to "), std::string::npos) << aliased;
  EXPECT_NE(aliased.find("Long folder name, not to the entry of that name in its folder"), std::string::npos)
      << aliased;
  // The folder that is there, named in another letter case, is the same name on Windows.
  t->MakeFolder(0, "LONG folder NAME", 0755);
  Write(*t, 1, "in.txt", "in");
  t->Commit();
  t.reset();
  EXPECT_EQ(Snapshot(target), (std::map<std::string, std::string>{
                                  {"Docs/", ""}, {"Long folder name/", ""}, {"Long folder name/in.txt", "in"}}));
}

// Every name of a path is checked, and a link is never placed.
TEST(Win32Placeable, EveryNameOfAPathIsCheckedAndNoLinkIsPlaced) {
  struct TRow {
    std::string Path;
    bool Link;
    std::string Refusal;  // what the message says, or "" for an entry that can be placed
  };
  const TRow rows[] = {
      {"a/b/c.txt", false, ""},
      {Cyrillic + "/" + Cjk, false, ""},
      {"docs/CON.txt", false, "\"CON.txt\" (in \"docs/CON.txt\") is a device's name"},
      {"nul", false, "\"nul\" is a device's name"},
      {"a:b/c", false, "\"a:b\" (in \"a:b/c\") holds ':'"},
      {"dir./f", false, "ends in a dot or a blank"},
      {"x/y/z?", false, "holds one of"},
      {"lib/libfoo.so", true, "the symbolic link \"lib/libfoo.so\", which demo-setup makes on POSIX alone"},
  };
  for (const TRow& row : rows) {
    const std::string why = RefusalOf([&] { demo_setup::CheckPlaceable(row.Path, row.Link); });
    if (row.Refusal.empty())
      EXPECT_EQ(why, "") << row.Path;
    else
      EXPECT_NE(why.find(row.Refusal), std::string::npos) << row.Path << ": " << why;
  }
}

TEST_F(Win32InstallTarget, ALinkIsNeverMade) {
  auto t = TInstallTarget::Open(target, false);
  const std::string why = RefusalOf([&] { t->MakeLink(0, "libfoo.so", "libfoo.so.1"); });
  EXPECT_NE(why.find("libfoo.so\", which demo-setup makes on POSIX alone"), std::string::npos) << why;
  t.reset();
  EXPECT_EQ(::GetFileAttributesW(W(target).c_str()), INVALID_FILE_ATTRIBUTES);
}

// Ctrl+C while a watch lives is noted for the install to take back what it wrote, instead of
// ending the program at once; without a watch the console's default would end it.
TEST(Win32InterruptWatch, ACtrlCIsNotedInsteadOfEndingTheProgram) {
  // A console of the test's own to send the event in (ctest gives it none under Wine).
  ::FreeConsole();
  ASSERT_TRUE(::AllocConsole()) << ::GetLastError();
  demo_setup::TInterruptWatch watch;
  EXPECT_EQ(demo_setup::TInterruptWatch::Arrived(), 0);
  ASSERT_TRUE(::GenerateConsoleCtrlEvent(CTRL_C_EVENT, 0)) << ::GetLastError();
  // The handler runs on a thread of its own.
  for (int i = 0; i < 200 && demo_setup::TInterruptWatch::Arrived() == 0; ++i) ::Sleep(10);
  EXPECT_EQ(demo_setup::TInterruptWatch::Arrived(), SIGINT);
}

}  // namespace
