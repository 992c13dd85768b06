#include "tools/distpack/resource_listing.h"

#include "payload/ico_format.h"
#include "payload/pe_format.h"
#include "payload/pe_layout.h"
#include "payload/pe_resources.h"
#include "payload/version_resource.h"
#include "tools/distpack/resource_texts.h"

namespace distpack {

namespace {

// The Size bytes of a leaf, at most Most of them; false when there are more.
bool LeafData(const TImageBytes& image, const TResourceLeaf& leaf, uint32_t most, std::vector<uint8_t>& data) {
  if (leaf.Size > most) return false;
  data.resize(leaf.Size);
  if (leaf.Size > 0) image.ReadAt(image.Context, leaf.FilePosition, data.data(), leaf.Size);
  return true;
}

}  // namespace

TResourceListing ListResources(const TImageBytes& Image) {
  TResourceListing l;
  const TPeLayout layout = ReadPeLayout(Image);
  if (layout.Fault != TPeLayoutFault::None) return l;
  l.Pe = true;
  const TResourceTreeRead tree = ReadResourceTree(Image, layout);
  l.Present = tree.Present;
  if (tree.Fault != TResourceTreeFault::None)
    l.Problem = std::string(TreeFaultText(tree.Fault)) + " (at " + std::to_string(tree.FaultAt) + ")";
  std::vector<uint8_t> data;
  for (const TResourceLeaf& leaf : tree.Leaves) {
    const std::string type = ResourceTypeName(leaf.Type);
    if (l.Types.empty() || l.Types.back().first != type) l.Types.emplace_back(type, 0);
    ++l.Types.back().second;
    if (leaf.Type == TResourceKey::OfId(pe::ResourceVersion) && !l.HasVersion) {
      if (!LeafData(Image, leaf, pe::MaxVersionResource, data)) {
        if (l.Problem.empty()) l.Problem = "the version resource holds " + std::to_string(leaf.Size) + " bytes, beyond 65,535";
        continue;
      }
      const TVersionRead v = ReadVersionResource(data.data(), data.size());
      if (v.Fault != TVersionFault::None) {
        if (l.Problem.empty()) l.Problem = "the version resource does not hold up";
        continue;
      }
      l.HasVersion = true;
      l.FileVersion = VersionNumberText(v.FileVersion);
      l.ProductVersion = VersionNumberText(v.ProductVersion);
      for (const TVersionRead::TString& s : v.Strings) l.Strings.emplace_back(s.Key, s.Value);
    } else if (leaf.Type == TResourceKey::OfId(pe::ResourceGroupIcon)) {
      TResourceListing::TIconGroup group{ResourceKeyText(leaf.Name), {}};
      constexpr uint32_t Largest = ico::DirectorySize + 0xFFFF * ico::GroupEntrySize;
      if (!LeafData(Image, leaf, Largest, data) || !ReadGroupIcon(data.data(), data.size(), group.Images)) {
        if (l.Problem.empty()) l.Problem = "the group icon " + group.Name + " does not hold up";
        continue;
      }
      l.Icons.push_back(std::move(group));
    }
  }
  return l;
}

}  // namespace distpack
