#include "tools/distpack/tree_scan.h"

#include <algorithm>

#include "payload/format.h"
#include "runtime/text/shown_string.h"
#include "tools/common/manifest_check.h"
#include "tools/common/windows_names.h"

namespace distpack {

namespace {

using tool_os::EFileError;
using tool_os::TEntryKind;
using tool_os::TFileId;
using tool_os::TFolder;

std::string Joined(const std::string& root, const std::string& path) { return path.empty() ? root : root + "/" + path; }

[[noreturn]] void Refuse(const std::string& path, const std::string& why) {
  throw ETreeError("cannot pack " + path + ": " + why);
}

[[noreturn]] void Changed(const std::string& path, const std::string& why) {
  throw ETreeError(path + " changed while it was being packed: " + why + "; nothing was written");
}

}  // namespace

// The folders on the way from the root to the entry reached last, each opened from the one
// above it without following a link and found to be the folder the scan saw. At most MostHeld
// below the root are held open; one let go is opened again, the same way, from the nearest one
// held when the walk comes back to it.
class TFolderChain {
 public:
  TFolderChain(const std::string& root, TFolder folder, const std::vector<TPackedEntry>& entries)
      : Root(root), Entries(entries) {
    Chain.push_back({SIZE_MAX, std::move(folder)});
  }

  // The folder at Depth (0: the root), on the way to the entry reached last; the folders below
  // it are behind the walk, which comes in the list's order, and are let go.
  const TFolder& At(uint32_t Depth) {
    Chain.resize(Depth + 1);
    size_t held = Depth;
    while (!Chain[held].Folder.IsOpen()) --held;  // the root always is
    for (size_t d = held + 1; d <= Depth; ++d) {
      Chain[d].Folder = Open(static_cast<uint32_t>(d - 1), Chain[d].Entry);
      LetGo(d);
    }
    return Chain[Depth].Folder;
  }

  // Enters the folder Entries[Index] from the folder above it.
  void Enter(size_t Index) {
    const uint32_t depth = Entries[Index].Depth;
    At(depth - 1);
    TFolder folder = Open(depth - 1, Index);
    Chain.push_back({Index, std::move(folder)});
    LetGo(depth);
  }

  // For messages: the path of the entry Name in the folder at Depth.
  std::string PathOf(uint32_t Depth, const std::string& Name) const {
    std::string path = Root;
    for (uint32_t d = 1; d <= Depth; ++d) path += "/" + Entries[Chain[d].Entry].Name;
    return path + "/" + Name;
  }

 private:
  struct TStep {
    size_t Entry;  // its index in Entries; SIZE_MAX for the root
    TFolder Folder;
  };

  // Opens Entries[index] in the folder at depth parent, which is open.
  TFolder Open(uint32_t parent, size_t index) {
    const TPackedEntry& e = Entries[index];
    const std::string path = PathOf(parent, e.Name);
    TFolder folder;
    try {
      folder = Chain[parent].Folder.OpenFolder(e.Name);
    } catch (const EFileError& x) {
      if (x.NotFollowed()) Changed(path, "it is no longer a folder (a symbolic link?)");
      Refuse(path, std::string("the folder cannot be opened (") + x.what() + ")");
    }
    if (!folder.Id().SameEntry(e.Id)) Changed(path, "another folder stands in its place");
    return folder;
  }

  // Keeps at most MostHeld folders below the root open: the one MostHeld above Top goes.
  void LetGo(size_t top) {
    if (top > TTreeReader::MostHeld) Chain[top - TTreeReader::MostHeld].Folder = TFolder();
  }

  std::string Root;
  const std::vector<TPackedEntry>& Entries;
  std::vector<TStep> Chain;  // Chain[d]: the folder at depth d
};

namespace {

uint16_t ModeOf(const TFileId& id) { return static_cast<uint16_t>(id.Mode & manifest::MaxMode); }

// The link Name in the folder at Depth, read once; refused when it leads out of the tree.
void ExamineLink(TFolderChain& chain, uint32_t depth, const std::string& source, TPackedEntry& e) {
  TFileId read;
  try {
    e.Target = chain.At(depth).ReadLink(e.Name, read);
  } catch (const EFileError& x) {
    Refuse(source, std::string("the symbolic link cannot be read (") + x.what() + ")");
  }
  if (read.Kind != TEntryKind::Link || !read.SameEntry(e.Id))
    Changed(source, "it is no longer the symbolic link it was");
  e.Id = read;
  const std::string fault = manifest::LinkTargetFault(e.Target, depth);
  if (!fault.empty())
    Refuse(source, "it is a symbolic link whose target " + Quoted(e.Target) + " " + fault +
                       "; only links that lead inside the tree are packed");
}

// The entry Name of the folder at Depth, as the scan finds it; refused when it cannot be packed.
TPackedEntry Examine(TFolderChain& chain, uint32_t depth, const std::string& name, TTreePath& path, TPackedTree& tree,
                     TTreeFor treeFor) {
  const std::string source = Joined(tree.Root, path.Enter(depth + 1, name));
  try {
    manifest::SplitPath(path.Path());
  } catch (const manifest::EManifestError& e) {
    Refuse(source, std::string("its path inside the tree ") + e.what());
  }
  if (treeFor == TTreeFor::Windows) {
    // The folders above it passed when they were examined.
    const windows_names::TWindowsNameFault fault = windows_names::CheckWindowsName(name);
    if (fault != windows_names::TWindowsNameFault::None)
      Refuse(source, "its name " + Quoted(name) + " " + windows_names::WindowsNameProblem(fault) +
                         "; a distribution file for Windows carries only names Windows holds as they stand");
  }
  TPackedEntry e;
  try {
    e.Id = chain.At(depth).LookAt(name);
  } catch (const EFileError& x) {
    Refuse(source, x.what());
  }
  e.Mode = ModeOf(e.Id);
  e.Depth = depth + 1;
  e.Name = name;
  switch (e.Id.Kind) {
    case TEntryKind::Link:
      if (treeFor == TTreeFor::Windows)
        Refuse(source, "it is a symbolic link, which a distribution file for Windows cannot carry; only folders and "
                       "regular files are packed for it");
      e.Kind = manifest::TKind::Link;
      ExamineLink(chain, depth, source, e);
      break;
    case TEntryKind::Other:
      Refuse(source, "it is neither a folder nor a regular file");
    case TEntryKind::Folder:
      e.Kind = manifest::TKind::Folder;
      break;
    case TEntryKind::File:
      if (e.Id.Size > Max32)
        Refuse(source, "it is " + std::to_string(e.Id.Size) + " bytes, beyond the 4,294,967,295 a 32-bit size holds");
      e.Kind = manifest::TKind::File;
      e.Offset = static_cast<uint32_t>(tree.DataSize);  // checked against 32 bits below
      tree.DataSize += e.Id.Size;
      if (tree.DataSize > Max32)
        Refuse(source, "the files so far take " + std::to_string(tree.DataSize) +
                           " bytes, beyond the 4,294,967,295 a 32-bit position holds");
      break;
  }
  return e;
}

// Adds the entry Name of the folder at Depth to the list; true when it is a folder. Not inlined:
// the entry it makes would stay on the stack of every level of the walk.
[[gnu::noinline]] bool Add(TFolderChain& chain, uint32_t depth, const std::string& name, TTreePath& path,
                           TPackedTree& tree, TTreeFor treeFor) {
  tree.Entries.push_back(Examine(chain, depth, name, path, tree, treeFor));
  return tree.Entries.back().Kind == manifest::TKind::Folder;
}

// Lists the folder at Depth, whose path is Path's, and everything below it. Each level keeps
// its folder's names and nothing of its path.
void Walk(TFolderChain& chain, uint32_t depth, TTreePath& path, TPackedTree& tree, TTreeFor treeFor) {
  std::vector<std::string> names;
  try {
    names = chain.At(depth).Names();
  } catch (const EFileError& e) {
    Refuse(Joined(tree.Root, path.Path()), std::string("the folder cannot be read (") + e.what() + ")");
  }
  // Byte order, whatever order the file system lists them in.
  std::sort(names.begin(), names.end());
  for (const std::string& name : names) {
    if (Add(chain, depth, name, path, tree, treeFor)) {
      chain.Enter(tree.Entries.size() - 1);
      Walk(chain, depth + 1, path, tree, treeFor);
    }
  }
}

}  // namespace

const std::string& TTreePath::Enter(uint32_t Depth, const std::string& Name) {
  if (Ends.empty()) Ends.push_back(0);
  Ends.resize(Depth);
  Text.resize(Ends[Depth - 1]);
  if (Depth > 1) Text += '/';
  Text += Name;
  Ends.push_back(Text.size());
  return Text;
}

namespace {

TFolder OpenRoot(const std::string& Root) {
  try {
    return TFolder::Open(Root);
  } catch (const EFileError& e) {
    Refuse(Root, e.NotFollowed() ? std::string("it is not a folder") : std::string(e.what()));
  }
}

}  // namespace

TPackedTree ScanTree(const std::string& Root, TTreeFor For) {
  TPackedTree tree;
  tree.Root = Root;
  TFolder root = OpenRoot(Root);
  tree.RootId = root.Id();
  TFolderChain chain(Root, std::move(root), tree.Entries);
  TTreePath path;
  Walk(chain, 0, path, tree, For);
  return tree;
}

}  // namespace distpack

namespace distpack {

TTreeReader::TTreeReader(const TPackedTree& tree) : Tree(tree) {
  TFolder root = OpenRoot(Tree.Root);
  if (!root.Id().SameEntry(Tree.RootId)) Changed(Tree.Root, "another folder stands in its place");
  Chain = std::make_unique<TFolderChain>(Tree.Root, std::move(root), Tree.Entries);
}

TTreeReader::~TTreeReader() = default;

void TTreeReader::EnterFolder(size_t Index) { Chain->Enter(Index); }

tool_os::TInputFile TTreeReader::OpenFile(size_t Index) {
  const TPackedEntry& e = Tree.Entries[Index];
  tool_os::TInputFile file;
  try {
    file = Chain->At(e.Depth - 1).OpenFile(e.Name);
  } catch (const EFileError& x) {
    if (x.NotFollowed()) Changed(PathOf(Index), "it is now a symbolic link");
    throw ETreeError("cannot read " + PathOf(Index) + ": " + x.what());
  }
  const TFileId& now = file.Id();
  if (now.Kind != TEntryKind::File) Changed(PathOf(Index), "it is no longer a regular file");
  if (!now.SameEntry(e.Id)) Changed(PathOf(Index), "another file stands in its place");
  if (now.Size != e.Id.Size)
    Changed(PathOf(Index), "it was " + std::to_string(e.Id.Size) + " bytes and is now " + std::to_string(now.Size));
  return file;
}

void TTreeReader::CheckLink(size_t Index) {
  const TPackedEntry& e = Tree.Entries[Index];
  TFileId now;
  std::string target;
  try {
    target = Chain->At(e.Depth - 1).ReadLink(e.Name, now);
  } catch (const EFileError& x) {
    throw ETreeError("cannot read " + PathOf(Index) + ": " + x.what());
  }
  if (now.Kind != TEntryKind::Link) Changed(PathOf(Index), "it is no longer a symbolic link");
  if (!now.SameEntry(e.Id)) Changed(PathOf(Index), "another symbolic link stands in its place");
  if (target != e.Target)
    Changed(PathOf(Index), "its target was " + Quoted(e.Target) + " and is now " + Quoted(target));
}

std::string TTreeReader::PathOf(size_t Index) const {
  const TPackedEntry& e = Tree.Entries[Index];
  return Chain->PathOf(e.Depth - 1, e.Name);
}

}  // namespace distpack
