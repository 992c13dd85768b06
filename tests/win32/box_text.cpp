// For the desktop stage (scripts/test-win32-desktop.sh): prints what a message box on the
// screen says, in UTF-8, one line each: "text" and its text, then "button", the centre of each
// button in screen coordinates and its label, so that a click can be aimed at it as a user
// aims. Exits 1 when no message box has the caption given as its argument.
#define WIN32_LEAN_AND_MEAN
#define NOMINMAX
#include <windows.h>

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

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  // The message box's own class; its text is the static control 0xFFFF.
  HWND box = ::FindWindowA("#32770", argv[1]);
  if (box == nullptr) return 1;
  std::string out = "text " + WindowText(::GetDlgItem(box, 0xFFFF)) + "\n";
  ::EnumChildWindows(box, AddButton, reinterpret_cast<LPARAM>(&out));
  DWORD put = 0;
  ::WriteFile(::GetStdHandle(STD_OUTPUT_HANDLE), out.data(), static_cast<DWORD>(out.size()), &put, nullptr);
  return 0;
}
