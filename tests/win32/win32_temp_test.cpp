// The temporary file on Win32: made by the platform's service in a folder of its own whose
// access list names only the current user, the administrators and the system; the folder goes
// away with the file.
#define WIN32_LEAN_AND_MEAN
#define NOMINMAX
#include <windows.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "host/win32/win32_host.h"
#include "runtime/short_string.h"
#include "tests/support/temp_dir.h"
#include "tests/win32/win32_test_support.h"

namespace {

class Win32Temp : public ::testing::Test {
 protected:
  TTempDir dir;
  std::string Temp = dir.File("temp");
  TScopedEnv tmp{"TMP", Temp}, temp{"TEMP", Temp};
  TWin32Host host;

  void SetUp() override { ASSERT_TRUE(std::filesystem::create_directory(Temp)); }

  // The path of a new temporary program of the host, or "" when none was made.
  std::string Create(TWin32Host& on, TTempProgram& program) {
    TTempFailure failure;
    return on.CreateTempProgram("INS", program, failure) ? std::string(program.Path.view()) : std::string();
  }
};

// The SIDs that the access list of path allows, as text, with the access each is given; an
// entry that denies or audits is reported as such.
std::set<std::string> AllowedSids(const std::string& path, std::string& problems) {
  std::set<std::string> sids;
  DWORD need = 0;
  ::GetFileSecurityA(path.c_str(), DACL_SECURITY_INFORMATION, nullptr, 0, &need);
  std::vector<BYTE> buffer(need);
  if (need == 0 ||
      !::GetFileSecurityA(path.c_str(), DACL_SECURITY_INFORMATION, buffer.data(), need, &need)) {
    problems += "no security descriptor; ";
    return sids;
  }
  BOOL present = FALSE, defaulted = FALSE;
  PACL acl = nullptr;
  ::GetSecurityDescriptorDacl(buffer.data(), &present, &acl, &defaulted);
  if (!present || acl == nullptr) {
    problems += "no access list (everyone may open it); ";
    return sids;
  }
  for (DWORD i = 0; i < acl->AceCount; ++i) {
    ACE_HEADER* ace = nullptr;
    ::GetAce(acl, i, reinterpret_cast<void**>(&ace));
    if (ace->AceType != ACCESS_ALLOWED_ACE_TYPE) {
      problems += "an entry of type " + std::to_string(ace->AceType) + "; ";
      continue;
    }
    auto* allowed = reinterpret_cast<ACCESS_ALLOWED_ACE*>(ace);
    char name[256], domain[256];
    DWORD nameLen = sizeof name, domainLen = sizeof domain;
    SID_NAME_USE use;
    if (!::LookupAccountSidA(nullptr, &allowed->SidStart, name, &nameLen, domain, &domainLen, &use))
      std::snprintf(name, sizeof name, "unknown");
    if (allowed->Mask != FILE_ALL_ACCESS) problems += std::string("partial access for ") + name + "; ";
    sids.insert(name);
  }
  return sids;
}

std::string CurrentUser() {
  char name[256];
  DWORD len = sizeof name;
  ::GetUserNameA(name, &len);
  return name;
}

TEST_F(Win32Temp, TheFileLivesEmptyInAPrivateFolderThatGoesWithIt) {
  TTempProgram program;
  std::string path = Create(host, program);
  ASSERT_NE(path, "");
  std::string folder = ParentOf(path);
  EXPECT_EQ(ParentOf(folder), Temp);
  EXPECT_EQ(path.substr(folder.size() + 1, 3), "INS");
  EXPECT_EQ(std::filesystem::file_size(path), 0u);
  EXPECT_EQ(FolderEntries(folder).size(), 1u);

  // The folder is the protection. (The file inherits its list on Windows; Wine gives a new
  // file its default list and keeps a folder's list only as far as Unix modes can say it.)
  std::string problems;
  std::set<std::string> allowed = AllowedSids(folder, problems);
  EXPECT_EQ(problems, "");
  EXPECT_EQ(allowed.count(CurrentUser()), 1u);
  for (const std::string& sid : allowed) {
    EXPECT_TRUE(sid == CurrentUser() || sid == "Administrators" || sid == "SYSTEM") << sid << " may open it";
  }
  // A folder made with the default list is open to others: the check above can see that.
  std::string open = dir.File("open");
  ASSERT_TRUE(::CreateDirectoryA(open.c_str(), nullptr));
  std::string openProblems;
  EXPECT_EQ(AllowedSids(open, openProblems).count("Everyone"), 1u);

  TTempProgram same = program;
  EXPECT_TRUE(host.RemoveTempProgram(program));
  EXPECT_TRUE(FolderEntries(Temp).empty());
  EXPECT_FALSE(host.RemoveTempProgram(same));
}

TEST_F(Win32Temp, EachFileHasAFolderOfItsOwn) {
  TTempProgram first, second;
  ASSERT_NE(Create(host, first), "");
  TWin32Host other;
  ASSERT_NE(Create(other, second), "");
  EXPECT_NE(ParentOf(std::string(first.Path.view())), ParentOf(std::string(second.Path.view())));
  // One at a time for each host, and each knows only its own.
  TTempProgram third;
  EXPECT_EQ(Create(host, third), "");
  EXPECT_FALSE(host.RemoveTempProgram(second));
  EXPECT_TRUE(host.RemoveTempProgram(first));
  EXPECT_TRUE(other.RemoveTempProgram(second));
  EXPECT_TRUE(FolderEntries(Temp).empty());
}

TEST_F(Win32Temp, AFolderThatStillHoldsSomethingStays) {
  TTempProgram program;
  std::string path = Create(host, program);
  ASSERT_NE(path, "");
  std::string other = ParentOf(path) + "\\left-by-setup";
  ASSERT_TRUE(::CloseHandle(::CreateFileA(other.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr)));
  EXPECT_TRUE(host.RemoveTempProgram(program));
  EXPECT_TRUE(PathExists(other));
}

// What a run that was ended (the task manager, a power cut) left is removed by the next run; a
// living run's folder, and whatever is not what a run leaves, stays.
TEST_F(Win32Temp, TheNextRunRemovesWhatAnEndedRunLeftAndNothingElse) {
  auto makeFolder = [&](const std::string& name, const std::vector<std::string>& files) {
    const std::string folder = Temp + "\\" + name;
    EXPECT_TRUE(::CreateDirectoryA(folder.c_str(), nullptr)) << name;
    for (const std::string& file : files) {
      EXPECT_TRUE(::CloseHandle(
          ::CreateFileA((folder + "\\" + file).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr)));
    }
  };
  const std::string dead = "INS-0123456789ABCDEF", empty = "INS-00000000000000FF", more = "INS-1111111111111111",
                    held = "INS-2222222222222222", other = "INS-notarunsfolder", earlier = "INS-fedcba9876543210";
  makeFolder(dead, {"INS1A2B.TMP"});
  makeFolder(empty, {});
  // An earlier release's name: its run held nothing while its file was closed.
  makeFolder(earlier, {"INS1A2C.TMP"});
  makeFolder(more, {"INS0001.TMP", "installed.log"});
  makeFolder(held, {"INS0002.TMP"});
  makeFolder(other, {"INS0003.TMP"});
  // A living run's folder: one held open as a run holds its own, and another host's.
  HANDLE hold = ::CreateFileA((Temp + "\\" + held).c_str(), FILE_LIST_DIRECTORY, FILE_SHARE_READ | FILE_SHARE_WRITE,
                              nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  ASSERT_NE(hold, INVALID_HANDLE_VALUE);
  TTempProgram living;
  ASSERT_NE(Create(host, living), "");
  const std::string livingFolder = ParentOf(std::string(living.Path.view()));

  TWin32Host next;
  TTempProgram program;
  ASSERT_NE(Create(next, program), "");
  const std::string nextFolder = ParentOf(std::string(program.Path.view()));
  std::set<std::string> expected = {more, held, other, earlier, livingFolder.substr(Temp.size() + 1),
                                    nextFolder.substr(Temp.size() + 1)};
  std::set<std::string> now;
  for (const std::string& entry : FolderEntries(Temp)) now.insert(entry);
  EXPECT_EQ(now, expected);
  EXPECT_EQ(FolderEntries(Temp + "\\" + more).size(), 2u);
  EXPECT_EQ(FolderEntries(Temp + "\\" + earlier), std::vector<std::string>{"INS1A2C.TMP"});
  EXPECT_EQ(FolderEntries(livingFolder).size(), 1u);

  ::CloseHandle(hold);
  EXPECT_TRUE(next.RemoveTempProgram(program));
  EXPECT_TRUE(host.RemoveTempProgram(living));
}

// The A calls speak UTF-8 under the manifest: a folder outside the ANSI code page is named
// exactly. The limit of 255 counts bytes, of which a Cyrillic letter takes two and a CJK one
// three: a name that would not fit is refused before anything is made in it.
TEST_F(Win32Temp, AFolderOutsideTheAnsiCodePageIsNamedExactlyInUtf8) {
  ASSERT_EQ(::GetACP(), static_cast<UINT>(CP_UTF8)) << "the test program's manifest";
  const std::string unit = "Временные 临时";  // 12 characters, 25 bytes
  // One unit, then as many as make a folder of fewer than 200 characters but more than 223
  // bytes: the private folder and the file's name in it would take more than 255.
  for (bool fits : {true, false}) {
    SCOPED_TRACE(fits ? "fits" : "too long in bytes");
    std::string folder = Temp + "\\" + unit;
    while (!fits && folder.size() <= 223) folder += unit;
    ASSERT_TRUE(::CreateDirectoryA(folder.c_str(), nullptr)) << folder.size();
    TScopedEnv tmpHere("TMP", folder), tempHere("TEMP", folder);
    TTempProgram program;
    const std::string path = Create(host, program);
    if (fits) {
      ASSERT_NE(path, "");
      EXPECT_EQ(ParentOf(ParentOf(path)), folder);
      HANDLE h = ::CreateFileA(path.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
      EXPECT_NE(h, INVALID_HANDLE_VALUE) << "opened by the name given";
      ::CloseHandle(h);
      EXPECT_TRUE(host.RemoveTempProgram(program));
    } else {
      EXPECT_EQ(path, "");
    }
    EXPECT_TRUE(FolderEntries(folder).empty());
  }
}

TEST_F(Win32Temp, AMissingTemporaryFolderMakesNothing) {
  TScopedEnv tmpMissing("TMP", dir.File("missing")), tempMissing("TEMP", dir.File("missing"));
  TTempProgram program;
  EXPECT_EQ(Create(host, program), "");
  EXPECT_FALSE(PathExists(dir.File("missing")));
  EXPECT_TRUE(FolderEntries(Temp).empty());
}

}  // namespace
