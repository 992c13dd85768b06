// What the Win32 host knows of its own process, and the DLL search it restricts at start-up.
#define WIN32_LEAN_AND_MEAN
#define NOMINMAX
#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "host/platform_host.h"
#include "host/win32/win32_host.h"

namespace {

TEST(Win32Process, TheCommandTailFollowsTheProgramsNameByTheRuntimesRules) {
  struct Row {
    std::string commandLine, tail;
  } rows[] = {
      {"setup.exe", ""},
      {"setup.exe /SP-", " /SP-"},
      {"setup.exe\t/SP-", "\t/SP-"},
      {"\"C:\\a b\\setup.exe\"   /SP-  \"a b\"  ", "   /SP-  \"a b\"  "},
      {"\"C:\\a b\\setup.exe\"x y", " y"},              // a quote ends nothing by itself
      {"C:\\\"a b\"\\setup.exe /x", " /x"},            // quoted in part
      {"\"C:\\a b\\setup.exe", ""},                    // an open quote runs to the end
      {"", ""},
      {" setup.exe x", " setup.exe x"},                // a leading blank: the name is empty
  };
  for (const Row& r : rows) EXPECT_EQ(CommandTailOf(r.commandLine), r.tail) << r.commandLine;
}

TEST(Win32Process, OwnModulePathIsThisProgramsPath) {
  char path[MAX_PATH];
  DWORD n = ::GetModuleFileNameA(nullptr, path, sizeof path);
  ASSERT_GT(n, 0u);
  TWin32Host host;
  TShortString own;
  ASSERT_EQ(host.OwnModulePath(own), TOwnPath::Found);
  EXPECT_EQ(own.view(), std::string(path, n));
  // The command line is one text: its tail, as the scan of the loader's parameters reads it.
  ASSERT_EQ(host.ParamTextCount(), 1);
  EXPECT_EQ(host.ParamText(0).Form, TParamForm::CommandTail);
  EXPECT_EQ(host.ParamText(0).Text, TWin32Host::RawCommandTail().view());
}

TEST(Win32Process, ADllBesideTheProgramIsNotLoadedOnceTheHostIsMade) {
  // planted.dll lies in this program's own folder, where the default search looks first.
  HMODULE direct = ::LoadLibraryExA("planted.dll", nullptr, LOAD_LIBRARY_SEARCH_APPLICATION_DIR);
  ASSERT_NE(direct, nullptr) << "the planted DLL must be loadable from its folder at all";
  ::FreeLibrary(direct);
  PlatformHost(0, nullptr);
  EXPECT_EQ(::LoadLibraryA("planted.dll"), nullptr);
}

}  // namespace
