// The install target on POSIX: descriptors for folders, *at() calls for each name, O_NOFOLLOW
// on every step, O_EXCL for every file, a file's final name taken by a rename that replaces
// nothing.
#include <errno.h>
#include <fcntl.h>
#include <string.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>

#include "platform/posix_fd.h"
#include "platform/posix_signals.h"
#include "tools/demo-setup/install_target.h"

namespace demo_setup {

namespace {

std::string ErrnoText() { return strerror(errno); }

// Moves From to To in the folder Dir unless To exists; 0 or the error number. Where the file
// system cannot rename so, To is made a second name of From (which never replaces a name
// either), and From is removed; UnlinkError is the error number when that failed, else 0.
int PlaceWithoutReplacing(int dir, const char* from, const char* to, int& unlinkError) {
  unlinkError = 0;
#ifdef RENAME_NOREPLACE
  if (::renameat2(dir, from, dir, to, RENAME_NOREPLACE) == 0) return 0;
  if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP) return errno;
#endif
  if (::linkat(dir, from, dir, to, 0) != 0) return errno;
  if (::unlinkat(dir, from, 0) != 0) unlinkError = errno;
  return 0;
}

class TPosixFile : public TTargetFile {
 public:
  // Path is asked for only when a message needs it; Place moves the closed file to its name.
  TPosixFile(int fd, std::function<std::string()> path, std::function<void()> place)
      : Fd(fd), Path(std::move(path)), Place(std::move(place)) {}
  void Write(const uint8_t* Data, size_t Size) override {
    if (int err = WriteWhole(Fd.Get(), Data, Size)) throw EInstallError("cannot write " + Path() + ": " + strerror(err));
  }
  void Finish(uint16_t Mode) override {
    if (::fchmod(Fd.Get(), Mode) != 0) throw EInstallError("cannot set the mode of " + Path() + ": " + ErrnoText());
    if (!Fd.Close()) throw EInstallError("cannot write " + Path() + ": " + ErrnoText());
    Place();
  }

 private:
  TFd Fd;
  std::function<std::string()> Path;
  std::function<void()> Place;
};

// At most this many folders of the way to the present entry are held open (and the target):
// deeper trees reopen a folder from the target when the walk climbs back past them.
constexpr size_t MostHeldFolders = 256;

class TPosixTarget : public TInstallTarget {
 public:
  TPosixTarget(std::string root, TFd fd, bool createdRoot) : RootPath(std::move(root)), CreatedRoot(createdRoot) {
    Nodes.push_back({0, 0, std::string(), true, false, 0});
    Chain.push_back({0, std::move(fd)});
    Level.push_back(0);
    rlimit files{};
    if (::getrlimit(RLIMIT_NOFILE, &files) == 0 && files.rlim_cur / 4 < MostHeld)
      MostHeld = files.rlim_cur / 4 > 8 ? static_cast<size_t>(files.rlim_cur / 4) : 8;
  }
  ~TPosixTarget() override {
    if (!Committed) Rollback();
  }

  void MakeFolder(size_t Depth, const std::string& Name, uint16_t Mode) override {
    uint32_t parent = ParentAt(Depth);
    int at = FolderFd(parent);
    bool made = ::mkdirat(at, Name.c_str(), 0700) == 0;
    if (!made) {
      if (errno != EEXIST) throw EInstallError("cannot create the folder " + Show(parent, Name) + ": " + ErrnoText());
      struct stat st;
      if (::fstatat(at, Name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISDIR(st.st_mode))
        throw EInstallError(Show(parent, Name) + " already exists and is not a folder");
    }
    Level.resize(Depth + 1);
    Level.push_back(Add(parent, Name, true, made, Mode));
  }

  std::unique_ptr<TTargetFile> CreateFile(size_t Depth, const std::string& Name) override {
    uint32_t parent = ParentAt(Depth);
    int at = FolderFd(parent);
    // A name that exists already is refused before anything is written.
    struct stat st;
    if (::fstatat(at, Name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0)
      throw EInstallError(Show(parent, Name) + " already exists; it is not overwritten");
    if (errno != ENOENT) throw EInstallError("cannot create " + Show(parent, Name) + ": " + ErrnoText());
    // The bytes go under a temporary name of the run's own, which no entry of the list can
    // take while the file is written.
    std::string temp;
    int fd = -1;
    for (int tries = 0; fd < 0; ++tries) {
      temp = ".demo-setup-" + std::to_string(::getpid()) + "-" + std::to_string(++TempCount);
      fd = ::openat(at, temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
      if (fd < 0 && (errno != EEXIST || tries == 100))
        throw EInstallError("cannot create " + Show(parent, Name) + " (as " + temp + "): " + ErrnoText());
    }
    const uint32_t node = Add(parent, temp, false, true, 0);
    return std::make_unique<TPosixFile>(
        fd, [this, parent, Name] { return Show(parent, Name); }, [this, node, Name] { Place(node, Name); });
  }

  void MakeLink(size_t Depth, const std::string& Name, const std::string& Target) override {
    uint32_t parent = ParentAt(Depth);
    if (::symlinkat(Target.c_str(), FolderFd(parent), Name.c_str()) != 0) {
      if (errno == EEXIST) throw EInstallError(Show(parent, Name) + " already exists; it is not overwritten");
      throw EInstallError("cannot create the link " + Show(parent, Name) + ": " + ErrnoText());
    }
    Add(parent, Name, false, true, 0);
  }

  void Commit() override {
    // Deepest first, so that a folder without write permission is closed only when it is full.
    for (size_t i = Nodes.size(); i-- > 1;) {
      const TNode& n = Nodes[i];
      if (!n.Folder || !n.Created) continue;
      TFd folder(::openat(FolderFd(n.Parent), n.Name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
      if (folder.Get() < 0 || ::fchmod(folder.Get(), n.Mode) != 0)
        throw EInstallError("cannot set the mode of " + Show(n.Parent, n.Name) + ": " + ErrnoText());
    }
    if (CreatedRoot) {
      mode_t mask = ::umask(0);
      ::umask(mask);
      if (::fchmod(Chain[0].Fd.Get(), 0777 & ~mask) != 0)
        throw EInstallError("cannot set the mode of " + RootPath + ": " + ErrnoText());
    }
    Committed = true;
  }

  std::vector<std::string> Rollback() override {
    std::vector<std::string> left;
    if (Committed) return left;
    for (size_t i = Nodes.size(); i-- > 1;) {
      const TNode& n = Nodes[i];
      if (!n.Created) continue;
      bool removed = false;
      try {
        removed = ::unlinkat(FolderFd(n.Parent), n.Name.c_str(), n.Folder ? AT_REMOVEDIR : 0) == 0;
      } catch (const EInstallError&) {
      }
      if (!removed) left.push_back(Show(n.Parent, n.Name));
    }
    Nodes.resize(1);
    Level.assign(1, 0);
    Chain.clear();
    if (CreatedRoot) {
      if (::rmdir(RootPath.c_str()) != 0) left.push_back(RootPath);
      CreatedRoot = false;
    }
    Committed = true;  // nothing is left to take back
    return left;
  }

  std::string Root() const override { return RootPath; }

 private:
  // One entry made or accepted: its name once, and the folder it is in.
  struct TNode {
    uint32_t Parent;
    uint32_t Depth;  // 0 for the target, 1 for what lies in it
    std::string Name;
    bool Folder;
    bool Created;  // by this run: taken back by a rollback
    uint16_t Mode;
  };
  // A folder on the way to the last one reached; its descriptor is held while it is near.
  struct TStep {
    uint32_t Node;
    TFd Fd;
  };

  uint32_t Add(uint32_t parent, const std::string& name, bool folder, bool created, uint16_t mode) {
    Nodes.push_back({parent, Nodes[parent].Depth + 1, name, folder, created, mode});
    return static_cast<uint32_t>(Nodes.size() - 1);
  }

  // The file of `node`, whole and closed, takes its final name, unless that name is taken.
  void Place(uint32_t node, const std::string& name) {
    const uint32_t parent = Nodes[node].Parent;
    const std::string temp = Nodes[node].Name;
    int unlinkError = 0;
    const int err = PlaceWithoutReplacing(FolderFd(parent), temp.c_str(), name.c_str(), unlinkError);
    if (err == EEXIST) throw EInstallError(Show(parent, name) + " already exists; it is not overwritten");
    if (err != 0) throw EInstallError("cannot move " + Show(parent, temp) + " to " + name + ": " + strerror(err));
    Nodes[node].Name = name;
    if (unlinkError != 0) {
      // Both names lead to the file now: the rollback takes both.
      Add(parent, temp, false, true, 0);
      throw EInstallError("cannot remove the temporary name " + Show(parent, temp) + ": " + strerror(unlinkError));
    }
  }

  uint32_t ParentAt(size_t depth) const {
    if (depth >= Level.size()) throw EInstallError("an entry lies in a folder that has not been made");
    return Level[depth];
  }

  // For messages only: the path of the entry `name` in the folder `node`.
  std::string Show(uint32_t node, const std::string& name) const {
    std::vector<uint32_t> way;
    for (; node != 0; node = Nodes[node].Parent) way.push_back(node);
    std::string path = RootPath;
    for (size_t i = way.size(); i-- > 0;) path += "/" + Nodes[way[i]].Name;
    return path + "/" + name;
  }

  // The descriptor of the folder `node`, reached from the folder reached before: up to the
  // nearest folder both lie in, then down one name at a time without following links.
  int FolderFd(uint32_t node) {
    if (Chain.empty()) throw EInstallError("cannot open " + RootPath + ": it has been taken back");
    Down.clear();
    uint32_t n = node;
    for (; Nodes[n].Depth >= Chain.size() || Chain[Nodes[n].Depth].Node != n; n = Nodes[n].Parent) Down.push_back(n);
    Chain.resize(Nodes[n].Depth + 1);
    if (!Chain.back().Fd.IsOpen()) Reopen();
    for (size_t i = Down.size(); i-- > 0;) Enter(Down[i]);
    return Chain.back().Fd.Get();
  }

  // Opens the folder `node` inside the last one held, as the next step.
  void Enter(uint32_t node) {
    Chain.push_back({node, Open(Chain.back().Fd.Get(), node)});
    LetGo(Chain.size() - 1);
  }

  // The steps that are no longer held open: opened again from the target down.
  void Reopen() {
    for (size_t i = 1; i < Chain.size(); ++i) {
      if (Chain[i].Fd.IsOpen()) continue;
      Chain[i].Fd = Open(Chain[i - 1].Fd.Get(), Chain[i].Node);
      LetGo(i);
    }
  }

  // Keeps at most MostHeld steps above the target open: the oldest below `top` go.
  void LetGo(size_t top) {
    if (top >= MostHeld + 1) Chain[top - MostHeld].Fd = TFd();
  }

  TFd Open(int at, uint32_t node) const {
    TFd next(::openat(at, Nodes[node].Name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (next.Get() < 0) {
      if (errno == ELOOP || errno == ENOTDIR)
        throw EInstallError(Show(Nodes[node].Parent, Nodes[node].Name) +
                            " is not a folder (a symbolic link?); nothing is written through it");
      throw EInstallError("cannot open " + Show(Nodes[node].Parent, Nodes[node].Name) + ": " + ErrnoText());
    }
    return next;
  }

  std::string RootPath;
  bool CreatedRoot;
  bool Committed = false;
  size_t MostHeld = MostHeldFolders;
  uint64_t TempCount = 0;
  // Node 0 is the target; the nodes follow in the order they were made.
  std::vector<TNode> Nodes;
  // Level[d]: the folder of the entries at depth d, as the list has reached it.
  std::vector<uint32_t> Level;
  // Chain[d]: the folder at depth d on the way to the folder reached last; Chain[0] the target.
  std::vector<TStep> Chain;
  std::vector<uint32_t> Down;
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

// Every name the list's rules allow is one a POSIX folder can hold.
void CheckPlaceable(const std::string&, bool) {}

}  // namespace demo_setup
