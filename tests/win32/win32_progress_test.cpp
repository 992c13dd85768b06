// The progress window of the Win32 host, in this process: what it shows, that closing it does
// not take it away, that its messages are served on each update, that the Common Controls it
// uses are version 6 (through the manifest, which this test program shares with loader.exe),
// and that it is gone once closed. Only where a window can be shown: on the desktop stage.
#define WIN32_LEAN_AND_MEAN
#define NOMINMAX
#include <windows.h>
#include <commctrl.h>

#include <gtest/gtest.h>

#include <cctype>
#include <string>

#include "host/win32/win32_host.h"

namespace {

struct TParts {
  std::string Text;
  HWND Bar = nullptr;
};

BOOL CALLBACK Collect(HWND child, LPARAM out) {
  auto& parts = *reinterpret_cast<TParts*>(out);
  char kind[64] = {};
  ::GetClassNameA(child, kind, sizeof kind);
  if (lstrcmpiA(kind, "Static") == 0) {
    char text[512] = {};
    ::GetWindowTextA(child, text, sizeof text);
    parts.Text = text;
  }
  if (lstrcmpiA(kind, PROGRESS_CLASSA) == 0) parts.Bar = child;
  return TRUE;
}

TParts PartsOf(HWND window) {
  TParts parts;
  ::EnumChildWindows(window, Collect, reinterpret_cast<LPARAM>(&parts));
  return parts;
}

int Position(HWND bar) { return static_cast<int>(::SendMessageA(bar, PBM_GETPOS, 0, 0)); }

// Under Wine a window needs a display: ctest has none (a box would wait for a user there), the
// desktop stage (scripts/test-win32-desktop.sh) runs these with one, where they must show.
bool HaveDisplay() { return ::GetEnvironmentVariableA("DISPLAY", nullptr, 0) > 1; }

#define SHOW_OR_SKIP(shown)                                                    \
  if (!(shown)) {                                                              \
    ASSERT_FALSE(HaveDisplay()) << "the window was not shown on the display"; \
    GTEST_SKIP() << "no display";                                              \
  }

TEST(Win32Progress, TheWindowShowsTheNameAndTheShareUntilItIsClosed) {
  TWin32Host host;
  SHOW_OR_SKIP(host.ShowProgress("Big Demo & Co", 30));
  HWND window = ::FindWindowA("SetupLoaderProgress", "Setup");
  ASSERT_NE(window, nullptr);
  EXPECT_TRUE(::IsWindowVisible(window));
  LONG style = ::GetWindowLongA(window, GWL_STYLE);
  EXPECT_NE(style & WS_CAPTION, 0) << "captioned";
  EXPECT_EQ(style & WS_SYSMENU, 0) << "no close button";
  TParts parts = PartsOf(window);
  EXPECT_EQ(parts.Text, "Extracting Big Demo & Co...");
  ASSERT_NE(parts.Bar, nullptr);
  EXPECT_EQ(::SendMessageA(parts.Bar, PBM_GETRANGE, FALSE, 0), 100);
  EXPECT_EQ(::SendMessageA(parts.Bar, PBM_GETRANGE, TRUE, 0), 0);
  EXPECT_EQ(Position(parts.Bar), 30);

  // The bar's class comes from Common Controls 6 in the side-by-side store, as the manifest
  // asks (Wine's copy there reports 5.81 as its version; Windows' reports 6.x).
  HMODULE controls = ::GetModuleHandleA("comctl32.dll");
  ASSERT_NE(controls, nullptr);
  char file[MAX_PATH] = {};
  ASSERT_GT(::GetModuleFileNameA(controls, file, MAX_PATH), 0u);
  std::string path = file;
  for (char& c : path) c = static_cast<char>(::tolower(static_cast<unsigned char>(c)));
  EXPECT_NE(path.find("\\winsxs\\"), std::string::npos) << file;
  EXPECT_NE(path.find("common-controls_6595b64144ccf1df_6."), std::string::npos) << file;

  host.UpdateProgress(55);
  EXPECT_EQ(Position(parts.Bar), 55);
  // A message posted to it is served by the next update; closing it leaves it where it is.
  ASSERT_TRUE(::PostMessageA(window, WM_CLOSE, 0, 0));
  ASSERT_TRUE(::PostMessageA(window, WM_NULL, 0, 0));
  host.UpdateProgress(55);
  MSG left;
  EXPECT_FALSE(::PeekMessageA(&left, window, 0, 0, PM_NOREMOVE)) << "the queue was emptied";
  EXPECT_TRUE(::IsWindow(window));

  host.CloseProgress();
  EXPECT_FALSE(::IsWindow(window));
  EXPECT_EQ(::FindWindowA("SetupLoaderProgress", "Setup"), nullptr);
  host.CloseProgress();  // nothing left to close
}

TEST(Win32Progress, ANameIsCutAt255BytesBeforeACharacter) {
  std::string name = "Demo";
  while (name.size() < 300) name += " Приложение";
  TWin32Host host;
  SHOW_OR_SKIP(host.ShowProgress(name.c_str(), 0));
  HWND window = ::FindWindowA("SetupLoaderProgress", "Setup");
  ASSERT_NE(window, nullptr);
  // Each letter takes two bytes, and the cut at 255 keeps the first of one: it is left out.
  std::string cut = name.substr(0, 254);
  ASSERT_EQ(static_cast<unsigned char>(name[254]) & 0xE0, 0xC0);
  EXPECT_EQ(PartsOf(window).Text, "Extracting " + cut + "...");
  host.CloseProgress();
}

}  // namespace
