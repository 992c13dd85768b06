// For the desktop stage (scripts/test-win32-desktop.sh), what a window of the loader on the
// screen says, in UTF-8, one line each:
//   box_text CAPTION             the message box: "text" and its text, then "button", the centre
//                                of each button in screen coordinates and its label, so that a
//                                click can be aimed at it as a user aims, and "icon", the left,
//                                top, right and bottom of its icon on the screen
//   box_text --progress CAPTION  the progress window: "text" and its text, then "bar", the bar's
//                                position, low end and high end (its icons, which Wine reads of
//                                its class only in its own process, are read from the X server's
//                                _NET_WM_ICON, as a task bar reads them)
//   box_text --move CAPTION X Y  moves the progress window's top left corner there without
//                                waiting for it, as a drag does, and waits (5 s at most) until the
//                                loader, serving its queue, has taken the move
// Exits 1 when no such window has the caption.
#define WIN32_LEAN_AND_MEAN
#define NOMINMAX
#include <windows.h>
#include <commctrl.h>

#include <cstdlib>
#include <string>

namespace {

std::string Utf8(const wchar_t* text) {
  int n = ::WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
  if (n <= 1) return std::string();
  std::string out(static_cast<size_t>(n), '\0');
  ::WideCharToMultiByte(CP_UTF8, 0, text, -1, out.data(), n, nullptr, nullptr);
  out.pop_back();
  return out;
}

std::string WindowText(HWND window) {
  wchar_t text[4096] = {};
  ::GetWindowTextW(window, text, 4096);
  return Utf8(text);
}

BOOL CALLBACK AddButton(HWND child, LPARAM out) {
  char kind[16] = {};
  ::GetClassNameA(child, kind, sizeof kind);
  if (lstrcmpiA(kind, "Button") != 0 || !::IsWindowVisible(child)) return TRUE;
  RECT r;
  ::GetWindowRect(child, &r);
  *reinterpret_cast<std::string*>(out) += "button " + std::to_string((r.left + r.right) / 2) + " " +
                                           std::to_string((r.top + r.bottom) / 2) + " " + WindowText(child) + "\n";
  return TRUE;
}

BOOL CALLBACK AddIcon(HWND child, LPARAM out) {
  char kind[16] = {};
  ::GetClassNameA(child, kind, sizeof kind);
  const LONG_PTR style = ::GetWindowLongPtrA(child, GWL_STYLE);
  if (lstrcmpiA(kind, "Static") != 0 || (style & SS_TYPEMASK) != SS_ICON || !::IsWindowVisible(child)) return TRUE;
  RECT r;
  ::GetWindowRect(child, &r);
  *reinterpret_cast<std::string*>(out) += "icon " + std::to_string(r.left) + " " + std::to_string(r.top) + " " +
                                           std::to_string(r.right) + " " + std::to_string(r.bottom) + "\n";
  return TRUE;
}

void Print(const std::string& out) {
  DWORD put = 0;
  ::WriteFile(::GetStdHandle(STD_OUTPUT_HANDLE), out.data(), static_cast<DWORD>(out.size()), &put, nullptr);
}

BOOL CALLBACK AddProgress(HWND child, LPARAM out) {
  char kind[64] = {};
  ::GetClassNameA(child, kind, sizeof kind);
  std::string& text = *reinterpret_cast<std::string*>(out);
  if (lstrcmpiA(kind, "Static") == 0) text = "text " + WindowText(child) + "\n" + text;
  if (lstrcmpiA(kind, PROGRESS_CLASSA) == 0) {
    auto at = [child](UINT message, WPARAM w) { return std::to_string(::SendMessageA(child, message, w, 0)); };
    text += "bar " + at(PBM_GETPOS, 0) + " " + at(PBM_GETRANGE, TRUE) + " " + at(PBM_GETRANGE, FALSE) + "\n";
  }
  return TRUE;
}

int Progress(int argc, char** argv) {
  HWND window = ::FindWindowA("SetupLoaderProgress", argv[2]);
  if (window == nullptr) return 1;
  if (argc == 3) {
    std::string out;
    ::EnumChildWindows(window, AddProgress, reinterpret_cast<LPARAM>(&out));
    Print(out);
    return 0;
  }
  int x = std::atoi(argv[3]), y = std::atoi(argv[4]);
  ::SetWindowPos(window, nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_ASYNCWINDOWPOS);
  for (int i = 0; i < 100; ++i) {
    RECT r;
    if (::GetWindowRect(window, &r) && r.left == x && r.top == y) return 0;
    ::Sleep(50);
  }
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  std::string mode = argc > 1 ? argv[1] : "";
  if ((mode == "--progress" && argc == 3) || (mode == "--move" && argc == 5)) return Progress(argc, argv);
  if (argc != 2) return 2;
  // The message box's own class; its text is the static control 0xFFFF.
  HWND box = ::FindWindowA("#32770", argv[1]);
  if (box == nullptr) return 1;
  std::string out = "text " + WindowText(::GetDlgItem(box, 0xFFFF)) + "\n";
  ::EnumChildWindows(box, AddButton, reinterpret_cast<LPARAM>(&out));
  ::EnumChildWindows(box, AddIcon, reinterpret_cast<LPARAM>(&out));
  Print(out);
  return 0;
}
