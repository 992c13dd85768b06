// A stand-in setup program for the end-to-end tests. It appends to the file that
// LOADER_TEST_RECORD names four lines: its own path, its exact command line as GetCommandLineA
// gives it, whether its own file exists, and its command line as GetCommandLineW gives it; then
// it exits with the code LOADER_TEST_EXIT gives (0 when unset). LOADER_TEST_SLEEP makes it wait
// that many milliseconds first. With LOADER_TEST_WINDOW set, a fifth line says whether a window
// with that caption was there when it started: "window there" or "window gone". Its path and the
// wide command line are written in UTF-8, whatever its own code page: it has no manifest, as a
// setup program may have none, so a character outside its ANSI code page is '?' in the narrow
// command line alone.
#define WIN32_LEAN_AND_MEAN
#define NOMINMAX
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

std::string Env(const char* name) {
  char value[1024];
  DWORD n = ::GetEnvironmentVariableA(name, value, sizeof value);
  return n > 0 && n < sizeof value ? std::string(value, n) : std::string();
}

std::wstring WideEnv(const wchar_t* name) {
  wchar_t value[1024];
  DWORD n = ::GetEnvironmentVariableW(name, value, 1024);
  return n > 0 && n < 1024 ? std::wstring(value, n) : std::wstring();
}

std::string Utf8(const std::wstring& text) {
  if (text.empty()) return std::string();
  int n = ::WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
  std::string out(static_cast<size_t>(n), '\0');
  ::WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), n, nullptr, nullptr);
  return out;
}

}  // namespace

int main() {
  std::string window = Env("LOADER_TEST_WINDOW");
  bool windowThere = !window.empty() && ::FindWindowA(nullptr, window.c_str()) != nullptr;
  std::string sleep = Env("LOADER_TEST_SLEEP");
  if (!sleep.empty()) ::Sleep(static_cast<DWORD>(std::strtoul(sleep.c_str(), nullptr, 10)));

  wchar_t self[32768];
  DWORD n = ::GetModuleFileNameW(nullptr, self, 32768);
  std::wstring record = WideEnv(L"LOADER_TEST_RECORD");
  if (!record.empty()) {
    HANDLE h = ::CreateFileW(record.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ, nullptr, OPEN_ALWAYS,
                             FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) return 250;
    bool exists = ::GetFileAttributesW(self) != INVALID_FILE_ATTRIBUTES;
    std::string text = Utf8(std::wstring(self, n)) + "\n" + ::GetCommandLineA() + "\n" +
                       (exists ? "exists" : "missing") + "\n" + Utf8(::GetCommandLineW()) + "\n";
    if (!window.empty()) text += windowThere ? "window there\n" : "window gone\n";
    DWORD put = 0;
    bool ok = ::WriteFile(h, text.data(), static_cast<DWORD>(text.size()), &put, nullptr) && put == text.size();
    ::CloseHandle(h);
    if (!ok) return 251;
  }
  return static_cast<int>(std::strtoul(Env("LOADER_TEST_EXIT").c_str(), nullptr, 0));
}
