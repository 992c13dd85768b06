// A stand-in setup program for the end-to-end tests. It appends to the file that
// LOADER_TEST_RECORD names one line with its own path, one with its exact command line and one
// saying whether its own file exists, then exits with the code LOADER_TEST_EXIT gives (0 when
// unset). LOADER_TEST_SLEEP makes it wait that many milliseconds first.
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

}  // namespace

int main() {
  std::string sleep = Env("LOADER_TEST_SLEEP");
  if (!sleep.empty()) ::Sleep(static_cast<DWORD>(std::strtoul(sleep.c_str(), nullptr, 10)));

  char self[MAX_PATH];
  DWORD n = ::GetModuleFileNameA(nullptr, self, sizeof self);
  std::string record = Env("LOADER_TEST_RECORD");
  if (!record.empty()) {
    HANDLE h = ::CreateFileA(record.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ, nullptr, OPEN_ALWAYS,
                             FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) return 250;
    bool exists = ::GetFileAttributesA(self) != INVALID_FILE_ATTRIBUTES;
    std::string text = std::string(self, n) + "\n" + ::GetCommandLineA() + "\n" + (exists ? "exists" : "missing") + "\n";
    DWORD put = 0;
    bool ok = ::WriteFile(h, text.data(), static_cast<DWORD>(text.size()), &put, nullptr) && put == text.size();
    ::CloseHandle(h);
    if (!ok) return 251;
  }
  return static_cast<int>(std::strtoul(Env("LOADER_TEST_EXIT").c_str(), nullptr, 0));
}
