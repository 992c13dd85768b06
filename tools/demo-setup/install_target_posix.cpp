// The install target on POSIX: descriptors for folders, *at() calls for each name, O_NOFOLLOW
// on every step, O_EXCL for every file.
#include <errno.h>
#include <fcntl.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include "host/posix/posix_fd.h"
#include "host/posix/posix_signals.h"
#include "tools/demo-setup/install_target.h"

namespace demo_setup {

namespace {

std::string Join(const std::vector<std::string>& names) {
  std::string s;
  for (const std::string& n : names) s += (s.empty() ? "" : "/") + n;
  return s;
}

std::string ErrnoText() { return strerror(errno); }

class TPosixFile : public TTargetFile {
 public:
  TPosixFile(int fd, std::string path) : Fd(fd), Path(std::move(path)) {}
  void Write(const uint8_t* Data, size_t Size) override {
    if (int err = WriteWhole(Fd.Get(), Data, Size)) throw EInstallError("cannot write " + Path + ": " + strerror(err));
  }
  void Finish(uint16_t Mode) override {
    if (::fchmod(Fd.Get(), Mode) != 0) throw EInstallError("cannot set the mode of " + Path + ": " + ErrnoText());
    if (!Fd.Close()) throw EInstallError("cannot write " + Path + ": " + ErrnoText());
  }

 private:
  TFd Fd;
  std::string Path;
};

class TPosixTarget : public TInstallTarget {
 public:
  TPosixTarget(std::string root, TFd fd, bool createdRoot)
      : RootPath(std::move(root)), RootFd(std::move(fd)), CreatedRoot(createdRoot) {}
  ~TPosixTarget() override {
    if (!Committed) Rollback();
  }

  void MakeFolder(const std::vector<std::string>& Names, uint16_t Mode) override {
    TFd parent = OpenParent(Names);
    const char* name = Names.back().c_str();
    if (::mkdirat(parent.Get(), name, 0700) == 0) {
      Created.push_back({Names, true, Mode});
      return;
    }
    if (errno != EEXIST) throw EInstallError("cannot create the folder " + Show(Names) + ": " + ErrnoText());
    struct stat st;
    if (::fstatat(parent.Get(), name, &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISDIR(st.st_mode))
      throw EInstallError(Show(Names) + " already exists and is not a folder");
  }

  std::unique_ptr<TTargetFile> CreateFile(const std::vector<std::string>& Names) override {
    TFd parent = OpenParent(Names);
    int fd = ::openat(parent.Get(), Names.back().c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
      if (errno == EEXIST) throw EInstallError(Show(Names) + " already exists; it is not overwritten");
      throw EInstallError("cannot create " + Show(Names) + ": " + ErrnoText());
    }
    Created.push_back({Names, false, 0});
    return std::make_unique<TPosixFile>(fd, Show(Names));
  }

  void Commit() override {
    // Deepest first, so that a folder without write permission is closed only when it is full.
    for (auto it = Created.rbegin(); it != Created.rend(); ++it) {
      if (!it->Folder) continue;
      TFd parent = OpenParent(it->Names);
      TFd folder(::openat(parent.Get(), it->Names.back().c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
      if (folder.Get() < 0 || ::fchmod(folder.Get(), it->Mode) != 0)
        throw EInstallError("cannot set the mode of " + Show(it->Names) + ": " + ErrnoText());
    }
    if (CreatedRoot) {
      mode_t mask = ::umask(0);
      ::umask(mask);
      if (::fchmod(RootFd.Get(), 0777 & ~mask) != 0)
        throw EInstallError("cannot set the mode of " + RootPath + ": " + ErrnoText());
    }
    Committed = true;
  }

  std::vector<std::string> Rollback() override {
    std::vector<std::string> left;
    if (Committed) return left;
    while (!Created.empty()) {
      const TCreated c = Created.back();
      Created.pop_back();
      bool removed = false;
      try {
        TFd parent = OpenParent(c.Names);
        removed = ::unlinkat(parent.Get(), c.Names.back().c_str(), c.Folder ? AT_REMOVEDIR : 0) == 0;
      } catch (const EInstallError&) {
      }
      if (!removed) left.push_back(Show(c.Names));
    }
    if (CreatedRoot) {
      RootFd = TFd();
      if (::rmdir(RootPath.c_str()) != 0) left.push_back(RootPath);
      CreatedRoot = false;
    }
    Committed = true;  // nothing is left to take back
    return left;
  }

  std::string Root() const override { return RootPath; }

 private:
  struct TCreated {
    std::vector<std::string> Names;
    bool Folder;
    uint16_t Mode;
  };

  std::string Show(const std::vector<std::string>& names) const { return RootPath + "/" + Join(names); }

  // The folder that holds names.back(), reached one name at a time without following links.
  TFd OpenParent(const std::vector<std::string>& names) const {
    TFd at(::dup(RootFd.Get()));
    if (at.Get() < 0) throw EInstallError("cannot open " + RootPath + ": " + ErrnoText());
    for (size_t i = 0; i + 1 < names.size(); ++i) {
      TFd next(::openat(at.Get(), names[i].c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
      if (next.Get() < 0) {
        std::vector<std::string> upTo(names.begin(), names.begin() + static_cast<long>(i) + 1);
        if (errno == ELOOP || errno == ENOTDIR)
          throw EInstallError(Show(upTo) + " is not a folder (a symbolic link?); nothing is written through it");
        throw EInstallError("cannot open " + Show(upTo) + ": " + ErrnoText());
      }
      at = std::move(next);
    }
    return at;
  }

  std::string RootPath;
  TFd RootFd;
  bool CreatedRoot;
  bool Committed = false;
  std::vector<TCreated> Created;
};

}  // namespace

std::unique_ptr<TInstallTarget> TInstallTarget::Open(const std::string& Folder, bool MustBeNew) {
  bool created = false;
  if (MustBeNew) {
    if (::mkdir(Folder.c_str(), 0700) != 0) {
      if (errno == EEXIST) throw EInstallError(Folder + " already exists; choose a folder with /DIR=PATH");
      throw EInstallError("cannot create the folder " + Folder + ": " + ErrnoText());
    }
    created = true;
  }
  // A folder the user named may be reached through a link; inside it, nothing is.
  TFd fd(::open(Folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | (created ? O_NOFOLLOW : 0)));
  if (fd.Get() < 0 && errno == ENOENT && !created) {
    if (::mkdir(Folder.c_str(), 0700) != 0) throw EInstallError("cannot create the folder " + Folder + ": " + ErrnoText());
    created = true;
    fd = TFd(::open(Folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  }
  if (fd.Get() < 0) {
    std::string why = ErrnoText();
    if (created) ::rmdir(Folder.c_str());
    throw EInstallError("cannot open the folder " + Folder + ": " + why);
  }
  return std::make_unique<TPosixTarget>(Folder, std::move(fd), created);
}

TInterruptWatch::TInterruptWatch() {
  TSignalsHeld held;
  Watching = NoteSignals();
}

TInterruptWatch::~TInterruptWatch() {
  if (!Watching) return;
  TSignalsHeld held;
  ReleaseGuard();
}

int TInterruptWatch::Arrived() { return NotedSignal(); }

}  // namespace demo_setup
