// Helpers for the tests that run on Windows (under Wine in CI): starting programs, scoped
// environment variables, and looking at folders.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// A path that CMake gave at build time, usable by a Windows program. Under Wine the build
// machine's paths start with '/', which is the drive Z:.
std::string BuildPath(const char* path);

// Runs application with the given command line and waits for it (60 s at most, then it is
// killed and the test fails). The exit code, or nothing when it could not be started (which fails
// the test too, with the error that CreateProcess gave).
std::optional<uint32_t> RunProgram(const std::string& application, const std::string& commandLine);

// Sets an environment variable (or removes it, for nullopt) until the scope ends; programs
// started meanwhile inherit it.
class TScopedEnv {
 public:
  TScopedEnv(const char* name, const std::optional<std::string>& value);
  ~TScopedEnv();
  TScopedEnv(const TScopedEnv&) = delete;
  TScopedEnv& operator=(const TScopedEnv&) = delete;

 private:
  std::string Name;
  std::optional<std::string> Saved;
};

bool PathExists(const std::string& path);
// The names in a folder, "." and ".." left out.
std::vector<std::string> FolderEntries(const std::string& folder);
// The lines of a text file; empty when it does not exist.
std::vector<std::string> FileLines(const std::string& path);
// The folder part of a path, without its final separator.
std::string ParentOf(const std::string& path);
// The path enclosed in quotes when it holds a byte from 0x01 to 0x20, as the loader writes it.
std::string QuotedIfNeeded(const std::string& path);
