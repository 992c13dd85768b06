// Small helpers for the tests that use the real POSIX host.
#pragma once

#include <dirent.h>
#include <pwd.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

// Sets (or, with nullptr, unsets) an environment variable for its lifetime.
class TEnvVar {
 public:
  TEnvVar(const char* name, const char* value) : Name(name) {
    if (const char* old = ::getenv(name)) Old = old;
    if (value != nullptr) {
      ::setenv(name, value, 1);
    } else {
      ::unsetenv(name);
    }
  }
  ~TEnvVar() {
    if (Old) {
      ::setenv(Name.c_str(), Old->c_str(), 1);
    } else {
      ::unsetenv(Name.c_str());
    }
  }
  TEnvVar(const TEnvVar&) = delete;
  TEnvVar& operator=(const TEnvVar&) = delete;

 private:
  std::string Name;
  std::optional<std::string> Old;
};

// The names in a folder, sorted, without "." and "..".
inline std::vector<std::string> Entries(const std::string& folder) {
  std::vector<std::string> names;
  if (DIR* d = ::opendir(folder.c_str())) {
    while (dirent* e = ::readdir(d))
      if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0) names.push_back(e->d_name);
    ::closedir(d);
  }
  std::sort(names.begin(), names.end());
  return names;
}

inline void WriteText(const std::string& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

inline std::string ReadText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// The user that tests may run a program as, or give folders to: nobody. Only root can.
inline std::optional<uid_t> OtherUser() {
  if (::geteuid() != 0) return std::nullopt;
  passwd* nobody = ::getpwnam("nobody");
  return nobody != nullptr ? std::optional<uid_t>(nobody->pw_uid) : std::nullopt;
}
