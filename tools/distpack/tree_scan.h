// Turning a folder tree into the manifest's list: folders and regular files only, in the
// order the manifest requires (a folder before its contents, names ascending byte by byte),
// with permission bits and sizes. Nothing of the file system's own order or of any clock
// enters the list, so the same tree always gives the same list.
#pragma once

#include <string>
#include <vector>

#include "tools/common/manifest.h"

namespace distpack {

struct TPackedEntry {
  manifest::TEntry Entry;  // Offset and Size filled for files; Adler once the bytes are read
  std::string Source;      // the path to read
};

struct TPackedTree {
  std::vector<TPackedEntry> Entries;
  uint64_t DataSize = 0;  // the sum of the files' sizes
};

// Throws std::runtime_error naming the path for what cannot be packed: a symbolic link or
// other special file, a name the manifest cannot carry, a file beyond 32 bits, an unreadable
// folder.
TPackedTree ScanTree(const std::string& Root);

}  // namespace distpack
