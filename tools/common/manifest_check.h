// The rules a manifest must keep before anything is installed from it. Paths are relative,
// made of names that are neither empty, "." nor "..", hold no NUL, '/' or '\', and stay
// within MaxNameLength and MaxPathLength; a folder comes before everything inside it (and
// nothing lies inside a link), the names within one folder ascend byte by byte (so no path
// repeats), the files' bytes lie back to back from the start of the inflated file data, in the
// order of the list, and every link leads inside the tree (LinkTargetFault).
//
// The checker keeps only the chain of folders that leads to the current entry, so its memory
// is bounded by the longest path, whatever the number of entries.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tools/common/manifest.h"

namespace manifest {

// The path's names, or an EManifestError naming what is wrong with it.
std::vector<std::string> SplitPath(const std::string& Path);

// What keeps the target of a link Depth folders below the top of the tree (0: in the top
// folder itself) from being one that leads only inside the tree, in words that follow "its
// target ... " ("is absolute"); empty when it leads inside. A target is resolved from the link's
// own folder, which is a real folder of the tree: it may climb ("..") at its start, as far as
// the top and no further, and from there on only names follow ("." and empty names aside).
// A name may be another link, or something the target folder held before the install, wherever
// that leads; after one, ".." could climb out of the tree however the names add up, so it is
// refused there. The target is not looked up: a link to nothing (yet) inside the tree is sound.
std::string LinkTargetFault(const std::string& Target, size_t Depth);

class TManifestChecker {
 public:
  explicit TManifestChecker(const TPreamble& Preamble);

  // Throws EManifestError naming the entry (its number, from 1, and its path).
  void Check(const TEntry& Entry);
  // Called after the last block; throws when the counts or sizes do not add up.
  void Finish(uint32_t BlocksRead);

  uint64_t FilesSeen() const { return Files; }
  uint64_t FoldersSeen() const { return Folders; }
  uint64_t LinksSeen() const { return Links; }

 private:
  struct TLevel {
    std::string Name;       // the folder's own name ("" for the top)
    std::string LastChild;  // the last name seen inside it
    bool AnyChild = false;
  };
  TPreamble Preamble;
  std::vector<TLevel> Chain;
  uint64_t Entries = 0, Files = 0, Folders = 0, Links = 0;
  uint64_t NextOffset = 0;
};

}  // namespace manifest
