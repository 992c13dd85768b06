// A private temporary folder for one test, removed with everything in it at the end.
#pragma once

#include <optional>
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

// For its lifetime, the platform host makes its temporary programs in Folder ($TMPDIR; TMP on
// Windows) instead of the user's shared temporary folder. There, whatever else runs on the
// machine could take a test's program from under it: a build of another version, whose runs sweep
// that folder by other rules, or any other cleaner of it.
class TTempProgramsIn {
 public:
  explicit TTempProgramsIn(const std::string& Folder);
  ~TTempProgramsIn();
  TTempProgramsIn(const TTempProgramsIn&) = delete;
  TTempProgramsIn& operator=(const TTempProgramsIn&) = delete;

 private:
  std::optional<std::string> Before;
};
