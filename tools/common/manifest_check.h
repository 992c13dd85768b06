// The rules a manifest must keep before anything is installed from it. Paths are relative,
// made of names that are neither empty, "." nor "..", hold no NUL, '/' or '\', and stay
// within MaxNameLength and MaxPathLength; a folder comes before everything inside it, the
// names within one folder ascend byte by byte (so no path repeats), and the files' bytes lie
// back to back from the start of the file-data area, in the order of the list.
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

class TManifestChecker {
 public:
  explicit TManifestChecker(const TPreamble& Preamble);

  // Throws EManifestError naming the entry (its number, from 1, and its path).
  void Check(const TEntry& Entry);
  // Called after the last block; throws when the counts or sizes do not add up.
  void Finish(uint32_t BlocksRead);

  uint64_t FilesSeen() const { return Files; }
  uint64_t FoldersSeen() const { return Folders; }

 private:
  struct TLevel {
    std::string Name;       // the folder's own name ("" for the top)
    std::string LastChild;  // the last name seen inside it
    bool AnyChild = false;
  };
  TPreamble Preamble;
  std::vector<TLevel> Chain;
  uint64_t Entries = 0, Files = 0, Folders = 0;
  uint64_t NextOffset = 0;
};

}  // namespace manifest
