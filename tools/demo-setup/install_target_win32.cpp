// The install target on Windows. Every name is made relative to the handle of the folder it goes
// into (NtCreateFile with that handle as its root, the system's own form of POSIX's *at()
// calls), so that no path is looked up again on the way to it; every open takes a reparse point
// (a junction, a symbolic link, a mount point) for itself, and one found is refused, never gone
// through; every file and new folder is made with FILE_CREATE, so that nothing that exists is
// overwritten. A file is written under a temporary name of the run's own and takes its final
// name, in the same folder, by a rename that replaces nothing, once it is whole and checked.
// Names reach the system in UTF-16, converted exactly from the list's UTF-8, and are looked up as
// every Win32 program looks them up: without regard to letter case (win32_entries.h).
//
// Permission bits have no counterpart on Windows: files and folders get what their folder gives
// them (its inherited access list), and the list's modes are not applied.
#include <atomic>
#include <csignal>
#include <functional>
#include <set>
#include <utility>

#include "platform/win32_handle.h"
#include "runtime/text/shown_string.h"
#include "tools/common/windows_names.h"
#include "tools/demo-setup/install_target.h"
#include "tools/demo-setup/win32_entries.h"

namespace demo_setup {

namespace {

using namespace win32_entries;

EInstallError LinkRefused(const std::string& path) {
  return EInstallError("the list of files holds the symbolic link " + Quoted(path) +
                       ", which demo-setup makes on POSIX alone (distpack build --windows packs none)");
}

class TWin32File : public TTargetFile {
 public:
  // Path is asked for only when a message needs it; Place gives the file, still open, its name.
  TWin32File(TWinHandle h, std::function<std::string()> path, std::function<void(HANDLE)> place)
      : H(std::move(h)), Path(std::move(path)), Place(std::move(place)) {}
  void Write(const uint8_t* Data, size_t Size) override {
    while (Size > 0) {
      const DWORD chunk = Size > (1u << 30) ? (1u << 30) : static_cast<DWORD>(Size);
      DWORD put = 0;
      if (!::WriteFile(H.Get(), Data, chunk, &put, nullptr))
        throw EInstallError("cannot write " + Path() + ": " + ErrorText(::GetLastError()));
      if (put == 0) throw EInstallError("cannot write " + Path() + ": " + ErrorText(ERROR_DISK_FULL));
      Data += put;
      Size -= put;
    }
  }
  void Finish(uint16_t) override {
    Place(H.Get());
    if (!H.Close()) throw EInstallError("cannot write " + Path() + ": " + ErrorText(::GetLastError()));
  }

 private:
  TWinHandle H;
  std::function<std::string()> Path;
  std::function<void(HANDLE)> Place;
};

// The target this run made, as a rollback finds it again: by its name in the folder it was made
// in, held open (without the right to remove anything, which would keep other programs from
// opening it), and by its identity, so that nothing else found under that name goes.
struct TMadeRoot {
  TWinHandle Parent;
  std::wstring Name;
  TEntryInfo Made;
};

class TWin32Target : public TInstallTarget {
 public:
  // Made: the target was made by this run (Parent open), else it was there.
  TWin32Target(std::string root, TWinHandle h, TMadeRoot made)
      : RootPath(std::move(root)), CreatedRoot(made.Parent.IsOpen()), MadeRoot(std::move(made)) {
    Nodes.push_back({0, 0, std::string(), true, false});
    Chain.push_back({0, std::move(h)});
    Level.push_back(0);
  }
  ~TWin32Target() override {
    if (!Committed) Rollback();
  }

  void MakeFolder(size_t Depth, const std::string& Name, uint16_t) override {
    const uint32_t parent = ParentAt(Depth);
    const HANDLE at = FolderHandle(parent);
    const std::wstring name = Wide(Name);
    NTSTATUS status;
    TWinHandle folder = OpenIn(at, name, FolderAccess, ShareAll, FILE_CREATE, FILE_DIRECTORY_FILE, status);
    const bool made = folder.IsOpen();
    TEntryInfo info;
    if (made) {
      if (!InfoOf(folder.Get(), info))
        throw EInstallError("cannot look at the folder " + Show(parent, Name) + ": " + ErrorText(::GetLastError()));
      MadeFolders.insert({info.Volume, info.Index});
    } else {
      if (status != StatusObjectNameCollision)
        throw EInstallError("cannot create the folder " + Show(parent, Name) + ": " + StatusText(status));
      folder = Accept(at, parent, Name, name);
    }
    Level.resize(Depth + 1);
    Level.push_back(Add(parent, Name, true, made));
    // The folder is the next step on the way: the entries inside it follow.
    Chain.resize(Nodes[parent].Depth + 1);
    Chain.push_back({Level.back(), std::move(folder)});
  }

  std::unique_ptr<TTargetFile> CreateFile(size_t Depth, const std::string& Name) override {
    const uint32_t parent = ParentAt(Depth);
    const HANDLE at = FolderHandle(parent);
    // A name that exists already is refused before anything is written.
    NTSTATUS status;
    if (OpenIn(at, Wide(Name), FILE_READ_ATTRIBUTES, ShareAll, FILE_OPEN, 0, status).IsOpen())
      throw Taken(parent, Name);
    if (status != StatusObjectNameNotFound)
      throw EInstallError("cannot create " + Show(parent, Name) + ": " + StatusText(status));
    // The bytes go under a temporary name of the run's own, which no entry of the list can take
    // while the file is written.
    std::string temp;
    TWinHandle file;
    for (int tries = 0; !file.IsOpen(); ++tries) {
      temp = ".demo-setup-" + std::to_string(::GetCurrentProcessId()) + "-" + std::to_string(++TempCount);
      file =
          OpenIn(at, Wide(temp), GENERIC_WRITE | DELETE | SYNCHRONIZE, 0, FILE_CREATE, FILE_NON_DIRECTORY_FILE, status);
      if (!file.IsOpen() && (status != StatusObjectNameCollision || tries == 100))
        throw EInstallError("cannot create " + Show(parent, Name) + " (as " + temp + "): " + StatusText(status));
    }
    const uint32_t node = Add(parent, temp, false, true);
    return std::make_unique<TWin32File>(
        std::move(file), [this, parent, Name] { return Show(parent, Name); },
        [this, node, Name](HANDLE h) { Place(node, h, Name); });
  }

  // Refused before anything is written (CheckPlaceable); refused here as well.
  void MakeLink(size_t Depth, const std::string& Name, const std::string&) override {
    throw LinkRefused(Show(ParentAt(Depth), Name));
  }

  void Commit() override { Committed = true; }

  std::vector<std::string> Rollback() override {
    std::vector<std::string> left;
    if (Committed) return left;
    for (size_t i = Nodes.size(); i-- > 1;) {
      const TNode& n = Nodes[i];
      if (!n.Created) continue;
      bool removed = false;
      try {
        removed = Remove(FolderHandle(n.Parent), n);
      } catch (const EInstallError&) {
      }
      if (!removed) left.push_back(Show(n.Parent, n.Name));
    }
    Chain.clear();
    if (CreatedRoot) {
      if (!RemoveMadeRoot()) left.push_back(RootPath);
      CreatedRoot = false;
    }
    Nodes.resize(1);
    Level.assign(1, 0);
    MadeFolders.clear();
    Committed = true;  // nothing is left to take back
    return left;
  }

  std::string Root() const override { return RootPath; }

 private:
  struct TNode {
    uint32_t Parent;
    uint32_t Depth;  // 0 for the target, 1 for what lies in it
    std::string Name;
    bool Folder;
    bool Created;  // by this run: taken back by a rollback
  };
  // A folder on the way to the last one reached, held open.
  struct TStep {
    uint32_t Node = 0;
    TWinHandle Handle;
  };

  uint32_t Add(uint32_t parent, const std::string& name, bool folder, bool created) {
    Nodes.push_back({parent, Nodes[parent].Depth + 1, name, folder, created});
    return static_cast<uint32_t>(Nodes.size() - 1);
  }

  EInstallError Taken(uint32_t parent, const std::string& name) const {
    return EInstallError(Show(parent, name) +
                         " already exists (Windows tells no names apart that differ in letter case alone); it is not "
                         "overwritten");
  }

  // The file of `node`, whole and open as H, takes its final name, unless that name is taken.
  void Place(uint32_t node, HANDLE h, const std::string& name) {
    const uint32_t parent = Nodes[node].Parent;
    const NTSTATUS status = RenameInto(h, FolderHandle(parent), Wide(name));
    if (status == StatusObjectNameCollision) throw Taken(parent, name);
    if (!NT_SUCCESS(status))
      throw EInstallError("cannot move " + Show(parent, Nodes[node].Name) + " to " + name + ": " + StatusText(status));
    Nodes[node].Name = name;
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
    for (size_t i = way.size(); i-- > 0;) path += "\\" + Nodes[way[i]].Name;
    return path + "\\" + name;
  }

  // The folder that exists already under Name in At, as a folder to install into: a real
  // folder, not a link, and not one this run made under another name (a name that differs in
  // letter case alone, or its short name, means the same folder on Windows).
  TWinHandle Accept(HANDLE at, uint32_t parent, const std::string& Name, const std::wstring& name) {
    NTSTATUS status;
    TWinHandle folder = OpenIn(at, name, FolderAccess, ShareAll, FILE_OPEN, FILE_DIRECTORY_FILE, status);
    if (!folder.IsOpen()) {
      if (status == StatusNotADirectory)
        throw EInstallError(Show(parent, Name) + " already exists and is not a folder");
      throw EInstallError("cannot open " + Show(parent, Name) + ": " + StatusText(status));
    }
    TEntryInfo info;
    if (!InfoOf(folder.Get(), info))
      throw EInstallError("cannot look at " + Show(parent, Name) + ": " + ErrorText(::GetLastError()));
    if (IsLink(info))
      throw EInstallError(Show(parent, Name) +
                          " is a link (a junction or a symbolic link); nothing is written through it");
    if (MadeFolders.count({info.Volume, info.Index}) != 0)
      throw EInstallError(Show(parent, Name) +
                          " is a folder this run made under another name: Windows tells no names apart that differ in "
                          "letter case alone");
    CheckReached(at, folder.Get(), parent, Name, name);
    return folder;
  }

  // Throws unless the open folder H is the entry Name of the folder At.
  void CheckReached(HANDLE at, HANDLE h, uint32_t parent, const std::string& Name, const std::wstring& name) const {
    std::wstring found;
    if (!IsEntryOf(h, FinalPath(at), name, found))
      throw EInstallError(Show(parent, Name) + " leads to " +
                          (found.empty() ? "a place the system does not name" : Utf8(found)) +
                          ", not to the entry of that name in its folder (it is a link, or a short name); nothing is "
                          "written through it");
  }

  // The handle of the folder `node`, reached from the folder reached before: up to the nearest
  // folder both lie in, then down one name at a time.
  HANDLE FolderHandle(uint32_t node) {
    if (Chain.empty()) throw EInstallError("cannot open " + RootPath + ": it has been taken back");
    Down.clear();
    uint32_t n = node;
    for (; Nodes[n].Depth >= Chain.size() || Chain[Nodes[n].Depth].Node != n; n = Nodes[n].Parent) Down.push_back(n);
    Chain.resize(Nodes[n].Depth + 1);
    for (size_t i = Down.size(); i-- > 0;) Chain.push_back({Down[i], OpenFolder(Chain.back().Handle.Get(), Down[i])});
    return Chain.back().Handle.Get();
  }

  TWinHandle OpenFolder(HANDLE at, uint32_t node) const {
    const TNode& n = Nodes[node];
    NTSTATUS status;
    TWinHandle folder = OpenIn(at, Wide(n.Name), FolderAccess, ShareAll, FILE_OPEN, FILE_DIRECTORY_FILE, status);
    if (!folder.IsOpen()) {
      if (status == StatusNotADirectory)
        throw EInstallError(Show(n.Parent, n.Name) + " is no longer a folder; nothing is written through it");
      throw EInstallError("cannot open " + Show(n.Parent, n.Name) + ": " + StatusText(status));
    }
    TEntryInfo info;
    if (!InfoOf(folder.Get(), info) || IsLink(info))
      throw EInstallError(Show(n.Parent, n.Name) + " is not a folder (a link?); nothing is written through it");
    CheckReached(at, folder.Get(), n.Parent, n.Name, Wide(n.Name));
    return folder;
  }

  // Removes the entry n from the folder At. False when it stays.
  static bool Remove(HANDLE at, const TNode& n) {
    NTSTATUS status;
    TWinHandle entry = OpenIn(at, Wide(n.Name), DELETE | SYNCHRONIZE, ShareAll, FILE_OPEN,
                              n.Folder ? FILE_DIRECTORY_FILE : FILE_NON_DIRECTORY_FILE, status);
    return entry.IsOpen() && Dispose(entry);
  }

  // The target this run made, once it is empty and no handle of the run holds it.
  bool RemoveMadeRoot() {
    NTSTATUS status;
    TWinHandle root = OpenIn(MadeRoot.Parent.Get(), MadeRoot.Name, DELETE | FILE_READ_ATTRIBUTES | SYNCHRONIZE,
                             ShareAll, FILE_OPEN, FILE_DIRECTORY_FILE, status);
    TEntryInfo info;
    if (!root.IsOpen() || !InfoOf(root.Get(), info) || info.Volume != MadeRoot.Made.Volume ||
        info.Index != MadeRoot.Made.Index)
      return false;
    return Dispose(root);
  }

  std::string RootPath;
  bool CreatedRoot;
  TMadeRoot MadeRoot;
  bool Committed = false;
  uint64_t TempCount = 0;
  // Node 0 is the target; the nodes follow in the order they were made.
  std::vector<TNode> Nodes;
  // Level[d]: the folder of the entries at depth d, as the list has reached it.
  std::vector<uint32_t> Level;
  // Chain[d]: the folder at depth d on the way to the folder reached last; Chain[0] the target.
  std::vector<TStep> Chain;
  std::vector<uint32_t> Down;
  // The folders this run made, by volume and file index.
  std::set<std::pair<uint64_t, uint64_t>> MadeFolders;
};

// The target's handle: the folder, or the link to it that the user named.
TWinHandle OpenNamedFolder(const std::wstring& full, const std::string& shown, DWORD& error) {
  TWinHandle h(
      ::CreateFileW(full.c_str(), FolderAccess, ShareAll, nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  error = h.IsOpen() ? 0 : ::GetLastError();
  if (!h.IsOpen()) return h;
  TEntryInfo info;
  if (!InfoOf(h.Get(), info)) throw EInstallError("cannot look at " + shown + ": " + ErrorText(::GetLastError()));
  if ((info.Attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) throw EInstallError(shown + " is not a folder");
  return h;
}

// Makes the folder Name in the open folder Parent, for the target.
std::unique_ptr<TInstallTarget> MakeTarget(TWinHandle parent, const std::wstring& name, const std::string& shown,
                                           bool mustBeNew) {
  NTSTATUS status;
  TWinHandle h = OpenIn(parent.Get(), name, FolderAccess, ShareAll, FILE_CREATE, FILE_DIRECTORY_FILE, status);
  if (!h.IsOpen()) {
    if (status == StatusObjectNameCollision && mustBeNew)
      throw EInstallError(shown + " already exists; choose a folder with /DIR=PATH");
    throw EInstallError("cannot create the folder " + shown + ": " + StatusText(status));
  }
  TMadeRoot made{std::move(parent), name, {}};
  if (!InfoOf(h.Get(), made.Made)) {
    const DWORD error = ::GetLastError();
    auto target = std::make_unique<TWin32Target>(shown, std::move(h), std::move(made));  // takes it back
    throw EInstallError("cannot look at the folder " + shown + ": " + ErrorText(error));
  }
  return std::make_unique<TWin32Target>(shown, std::move(h), std::move(made));
}

// Noted by the console's handler, read by the install.
std::atomic<int> Noted{0};
// Set once the watch ends: what was written has been taken back, or kept.
HANDLE Finished = nullptr;

BOOL WINAPI NoteConsoleEvent(DWORD event) {
  switch (event) {
    case CTRL_C_EVENT: Noted = SIGINT; return TRUE;
    case CTRL_BREAK_EVENT: Noted = SIGBREAK; return TRUE;
    case CTRL_CLOSE_EVENT:
    case CTRL_LOGOFF_EVENT:
    case CTRL_SHUTDOWN_EVENT:
      // The process ends when this returns: first the install takes back what it wrote (the
      // system waits some seconds for that).
      Noted = SIGTERM;
      if (Finished != nullptr) ::WaitForSingleObject(Finished, 10000);
      return TRUE;
    default: return FALSE;
  }
}

}  // namespace

std::unique_ptr<TInstallTarget> TInstallTarget::Open(const std::string& Folder, bool MustBeNew) {
  const std::wstring wide = Wide(Folder);
  if (MustBeNew) {
    // The application's name, made a folder in the current one: one name that means itself.
    const windows_names::TWindowsNameFault fault = windows_names::CheckWindowsName(Folder);
    if (fault != windows_names::TWindowsNameFault::None)
      throw EInstallError("the application's name gives no folder name on Windows: " + Quoted(Folder) + " " +
                          windows_names::WindowsNameProblem(fault) + "; choose a folder with /DIR=PATH");
    DWORD error;
    TWinHandle here = OpenNamedFolder(FullPath(L".", "the current folder"), "the current folder", error);
    if (!here.IsOpen()) throw EInstallError("cannot open the current folder: " + ErrorText(error));
    return MakeTarget(std::move(here), wide, Folder, true);
  }
  // A folder the user named may be reached through a link; inside it, nothing is.
  const std::wstring full = FullPath(wide, Folder);
  DWORD error;
  TWinHandle h = OpenNamedFolder(full, Folder, error);
  if (h.IsOpen()) return std::make_unique<TWin32Target>(Folder, std::move(h), TMadeRoot());
  if (error != ERROR_FILE_NOT_FOUND) throw EInstallError("cannot open the folder " + Folder + ": " + ErrorText(error));
  // Made in its parent, which must exist, through the parent's handle.
  std::wstring path = full;
  while (path.size() > 1 && path.back() == L'\\') path.pop_back();
  const size_t slash = path.find_last_of(L'\\');
  std::wstring parentPath = path.substr(0, slash);
  // A drive's or a share's own folder is named with its backslash ("\\?\C:" is the volume).
  if (parentPath.back() == L':' ||
      (parentPath.rfind(L"\\\\?\\UNC\\", 0) == 0 && parentPath.find(L'\\', 8) == parentPath.find_last_of(L'\\')))
    parentPath += L'\\';
  TWinHandle parent = OpenNamedFolder(parentPath, Folder, error);
  if (!parent.IsOpen()) throw EInstallError("cannot create the folder " + Folder + ": " + ErrorText(error));
  return MakeTarget(std::move(parent), path.substr(slash + 1), Folder, false);
}

void CheckPlaceable(const std::string& Path, bool Link) {
  if (Link) throw LinkRefused(Path);
  const windows_names::TWindowsPathFault f = windows_names::CheckWindowsPath(Path);
  if (f.Fault != windows_names::TWindowsNameFault::None)
    throw EInstallError("the list of files holds a name Windows cannot hold as it stands: " + Quoted(f.Name) +
                        (f.Name.size() == Path.size() ? "" : " (in " + Quoted(Path) + ")") + " " +
                        windows_names::WindowsNameProblem(f.Fault));
}

TInterruptWatch::TInterruptWatch() {
  Noted = 0;
  if (Finished == nullptr)
    Finished = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
  else
    ::ResetEvent(Finished);
  Watching = ::SetConsoleCtrlHandler(NoteConsoleEvent, TRUE) != 0;
}

TInterruptWatch::~TInterruptWatch() {
  if (Watching) ::SetConsoleCtrlHandler(NoteConsoleEvent, FALSE);
  if (Finished != nullptr) ::SetEvent(Finished);
}

int TInterruptWatch::Arrived() { return Noted; }

}  // namespace demo_setup
