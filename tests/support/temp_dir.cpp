#include "tests/support/temp_dir.h"

#include <cstdlib>
#include <filesystem>
#include <random>
#include <stdexcept>

#ifdef _WIN32
#include <windows.h>

namespace {

// The variable the host's GetTempPath reads first.
constexpr char TempVariable[] = "TMP";

std::optional<std::string> GetVariable() {
  char value[MAX_PATH + 1];
  DWORD n = ::GetEnvironmentVariableA(TempVariable, value, sizeof value);
  if (n == 0 || n >= sizeof value) return std::nullopt;
  return std::string(value, n);
}

void SetVariable(const char* value) { ::SetEnvironmentVariableA(TempVariable, value); }

}  // namespace

TTempDir::TTempDir() {
  // create_directory fails on a name that exists, so the folder is ours alone.
  std::random_device random;
  std::filesystem::path base = std::filesystem::temp_directory_path();
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::filesystem::path candidate = base / ("loader-test-" + std::to_string(random()));
    if (std::filesystem::create_directory(candidate)) {
      Root = candidate.string();
      return;
    }
  }
  throw std::runtime_error("cannot make a temporary folder");
}

#else

namespace {

constexpr char TempVariable[] = "TMPDIR";

std::optional<std::string> GetVariable() {
  const char* value = std::getenv(TempVariable);
  if (value == nullptr) return std::nullopt;
  return std::string(value);
}

void SetVariable(const char* value) {
  if (value != nullptr) {
    ::setenv(TempVariable, value, 1);
  } else {
    ::unsetenv(TempVariable);
  }
}

}  // namespace

TTempDir::TTempDir() {
  const char* base = std::getenv("TMPDIR");
  std::string pattern = std::string(base != nullptr && *base != '\0' ? base : "/tmp") + "/loader-test-XXXXXX";
  if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  Root = pattern;
}

#endif

TTempDir::~TTempDir() {
  std::error_code ec;
  std::filesystem::remove_all(Root, ec);
}

TTempProgramsIn::TTempProgramsIn(const std::string& Folder) : Before(GetVariable()) { SetVariable(Folder.c_str()); }

TTempProgramsIn::~TTempProgramsIn() { SetVariable(Before ? Before->c_str() : nullptr); }
