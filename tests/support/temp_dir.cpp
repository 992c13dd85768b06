#include "tests/support/temp_dir.h"

#include <cstdlib>
#include <filesystem>
#include <random>
#include <stdexcept>

#ifdef _WIN32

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
