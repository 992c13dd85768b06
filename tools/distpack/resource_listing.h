// What a Windows stub's resources say, for distpack inspect: their types, its version
// information and its icons' sizes.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "payload/icon_file.h"
#include "payload/pe_image.h"

namespace distpack {

struct TResourceListing {
  bool Pe = false;       // the stub is a PE image: nothing else is said otherwise
  bool Present = false;  // its resource directory names a tree
  // Why the tree, the version information or a group icon could not be read; empty when
  // everything was. Nothing of the loader's own reading depends on the resources.
  std::string Problem;
  // Each type in the tree's order, with how many resources it holds (each language counted).
  std::vector<std::pair<std::string, uint32_t>> Types;
  bool HasVersion = false;
  std::string FileVersion, ProductVersion;               // of the first RT_VERSION
  std::vector<std::pair<std::string, std::string>> Strings;  // its strings, in UTF-8
  struct TIconGroup {
    std::string Name;
    std::vector<TGroupIconEntry> Images;
  };
  std::vector<TIconGroup> Icons;
};

// Reads the resources of the PE image at the front of Image. Memory stays within a bound: at
// most one version resource (65,535 bytes) or one group directory (65,535 entries) at a time.
// Only a read that Image cannot satisfy raises.
TResourceListing ListResources(const TImageBytes& Image);

}  // namespace distpack
