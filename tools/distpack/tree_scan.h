// Turning a folder tree into the manifest's list: folders, regular files and symbolic links, in
// the order the manifest requires (a folder before its contents, names ascending byte by byte),
// with permission bits and sizes. Nothing of the file system's own order or of any clock
// enters the list, so the same tree always gives the same list.
//
// The scan reads the tree one name at a time, each folder opened from the one above it
// without following a link, and keeps what it found of each entry: its kind, device, inode and
// size, and a link's target. The copy (TTreeReader) opens each entry once, in the same way, and
// refuses by name one that is no longer what the scan found, so that nothing outside the tree is
// ever read, whatever is swapped in between. A link is packed as a link, never followed, and
// only when its target leads inside the tree. Each entry keeps its own name only (and a link its
// target), and a walk holds no more than the folders on its way: memory grows with the number
// of entries, never with their depth.
#pragma once

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "tools/common/input_files.h"
#include "tools/common/manifest.h"

namespace distpack {

struct TPackedEntry {
  manifest::TKind Kind = manifest::TKind::File;
  uint16_t Mode = 0;
  uint32_t Depth = 1;    // 1 for an entry of the root folder, one more for each folder between
  std::string Name;      // its own name; its path is the names of the folders above it and this
  tool_os::TFileId Id;   // what the scan found
  uint32_t Offset = 0;   // files: where their bytes go in the inflated file data
  uint32_t Adler = 1;    // files: filled as the bytes are copied
  std::string Target;    // links: the target, as the scan read it
  uint32_t Size() const { return static_cast<uint32_t>(Id.Size); }
};

struct TPackedTree {
  std::string Root;
  tool_os::TFileId RootId;
  std::vector<TPackedEntry> Entries;  // in the manifest's order
  uint64_t DataSize = 0;              // the sum of the files' sizes: the file data inflated
};

// What cannot be packed, or what changed between the scan and the copy; the message names the
// path.
class ETreeError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The system the tree is packed for: demo-setup installs it there.
enum class TTreeFor : uint8_t { Posix, Windows };

// Throws ETreeError naming the path for what cannot be packed: a special file, a name the
// manifest cannot carry, a file beyond 32 bits, an unreadable folder, a symbolic link whose
// target would lead out of the tree; and for Windows any symbolic link (a distribution file
// for Windows carries none) and a name Windows cannot hold (tools/common/windows_names.h).
TPackedTree ScanTree(const std::string& Root, TTreeFor For = TTreeFor::Posix);

// The path of each entry in turn, for entries that come in the manifest's order: one text,
// cut back and extended as the walk goes.
class TTreePath {
 public:
  // The path, inside the tree, of the entry Name at Depth that follows the one before.
  const std::string& Enter(uint32_t Depth, const std::string& Name);
  const std::string& Path() const { return Text; }

 private:
  std::string Text;
  std::vector<size_t> Ends;  // Ends[d - 1]: where the path of the folder at depth d ends
};

class TFolderChain;

// Opens the scanned tree's entries again, in the list's order, each from the folder above it
// without following a link: the folders on the way are held open, at most MostHeld of them,
// and one let go is opened again from the nearest one held.
class TTreeReader {
 public:
  // Opens the root again; throws ETreeError when it is another folder than the one scanned.
  explicit TTreeReader(const TPackedTree& Tree);
  ~TTreeReader();
  TTreeReader(const TTreeReader&) = delete;
  TTreeReader& operator=(const TTreeReader&) = delete;

  // The folder or the file Tree.Entries[Index], which must come after the entry opened before
  // in the list's order. Throws ETreeError naming the path when it is no longer what the scan
  // found: another kind, another file or folder (device and inode), a file of another size.
  void EnterFolder(size_t Index);
  tool_os::TInputFile OpenFile(size_t Index);
  // A link: refused as the others are when it is another entry or holds another target now.
  void CheckLink(size_t Index);
  // Where the entry lies, for messages: the root's path and the entry's inside it.
  std::string PathOf(size_t Index) const;

  static constexpr size_t MostHeld = 64;

 private:
  const TPackedTree& Tree;
  std::unique_ptr<TFolderChain> Chain;
};

}  // namespace distpack
