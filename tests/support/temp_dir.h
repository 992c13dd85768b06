// A private temporary folder for one test, removed with everything in it at the end.
#pragma once

#include <string>

class TTempDir {
 public:
  TTempDir();
  ~TTempDir();
  TTempDir(const TTempDir&) = delete;
  TTempDir& operator=(const TTempDir&) = delete;

  const std::string& Path() const { return Root; }
  std::string File(const std::string& name) const { return Root + Separator + name; }

 private:
#ifdef _WIN32
  static constexpr char Separator = '\\';
#else
  static constexpr char Separator = '/';
#endif
  std::string Root;
};
