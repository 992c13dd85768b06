// The folder demo-setup installs into. Everything is created relative to the target's own
// folder, one name at a time, never through a symbolic link (one found there, or one this run
// made), and nothing that exists is overwritten; a file is written under a temporary name of
// its own and takes its final name only once it is whole and checked. What this run created is
// recorded, so that a failed run can take it all back.
// Entries arrive in the order of the list of files, depth first, and are created in the folder
// reached last on the way, held open: neither the time an entry takes nor what is kept of it
// grows with the depth of its folder (each name is kept once). One implementation per platform
// (install_target_posix.cpp, install_target_win32.cpp).
#pragma once

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace demo_setup {

class EInstallError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A file being written, under a temporary name beside its final one. Finish, called once its
// bytes have been checked, gives it its mode, closes it and moves it to its final name, which
// must still be free then; without Finish it never has that name.
class TTargetFile {
 public:
  virtual ~TTargetFile() = default;
  virtual void Write(const uint8_t* Data, size_t Size) = 0;
  virtual void Finish(uint16_t Mode) = 0;
};

class TInstallTarget {
 public:
  // The target folder at Folder. MustBeNew: it is created and must not exist yet; otherwise an
  // existing folder is used as it is and a missing one is created (its parent must exist).
  // Throws EInstallError.
  static std::unique_ptr<TInstallTarget> Open(const std::string& Folder, bool MustBeNew);

  // Unless Commit was called, removes everything this run created, newest first.
  virtual ~TInstallTarget() = default;

  // The entry Name at Depth: 0 is the target itself, and Depth d above 0 is the folder that the
  // last MakeFolder at depth d - 1 made or accepted (Depth is at most one more than that
  // folder's). A folder that already exists (a real folder, not a link) is accepted and left as
  // it is; it is the folder of the entries at Depth + 1 from then on.
  virtual void MakeFolder(size_t Depth, const std::string& Name, uint16_t Mode) = 0;
  // A new file; one that exists already is an error (also when Finish finds one there).
  virtual std::unique_ptr<TTargetFile> CreateFile(size_t Depth, const std::string& Name) = 0;
  // A new symbolic link holding Target as it is; anything already named so is an error. The
  // caller has checked that Target leads inside the tree: nothing is looked up here, and
  // nothing is ever written through the link.
  virtual void MakeLink(size_t Depth, const std::string& Name, const std::string& Target) = 0;

  // Gives the created folders their modes and keeps everything.
  virtual void Commit() = 0;
  // Removes what this run created, newest first, unless Commit was called; returns the paths
  // that could not be removed.
  virtual std::vector<std::string> Rollback() = 0;

  virtual std::string Root() const = 0;
};

// Throws EInstallError when the entry Path (a symbolic link when Link), which has passed the
// list's own rules, cannot be placed on this system as it stands: on Windows a name that would
// mean something else there (tools/common/windows_names.h), or a link; on POSIX every such
// entry can. Asked of every entry before anything is written.
void CheckPlaceable(const std::string& Path, bool Link);

// While one of these lives, a signal that would end the program (an interrupt, quit, hang-up
// or termination, a CPU-time limit) is noted instead, so that the run can take back what it
// wrote; a file-size limit makes the write fail instead of ending the program.
class TInterruptWatch {
 public:
  TInterruptWatch();
  ~TInterruptWatch();
  TInterruptWatch(const TInterruptWatch&) = delete;
  TInterruptWatch& operator=(const TInterruptWatch&) = delete;
  // The number of the signal that arrived, or 0.
  static int Arrived();

 private:
  bool Watching = false;
};

}  // namespace demo_setup
