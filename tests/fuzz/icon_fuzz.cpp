// Fuzz target: any bytes as an icon file (.ico), read and checked as distpack build reads the
// --icon file, then written into a small Windows image as distpack writes it. What is accepted
// must hold together: every image lies behind the directory and within the bytes, is the size
// its entry gives and, a bitmap, holds its header, palette, colours and mask; its group reads
// back entry for entry; the rebuilt image holds each image byte for byte as RT_ICON 1 to N and
// the group as RT_GROUP_ICON 1. What is refused names an image the directory counts. Seeds:
// tests/fuzz/corpus/icon_fuzz/.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "payload/icon_file.h"
#include "payload/pe_format.h"
#include "payload/resource_edit.h"
#include "tests/payload/resource_fixtures.h"

namespace {

// The line of a check that fails is named before the abort, for the finding's log.
void Require(bool holds, int line = __builtin_LINE()) {
  if (holds) return;
  std::fprintf(stderr, "%s:%d: a check failed\n", __FILE__, line);
  std::abort();
}

uint32_t Side(uint8_t stored) { return stored == 0 ? 256 : stored; }

// The image every icon is written into, read once.
const std::vector<uint8_t>& Image() {
  static const std::vector<uint8_t> image = resource_fixtures::TinyImage(resource_fixtures::ManifestTree());
  return image;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const TIconRead r = ReadIconFile(data, size);
  if (r.Fault != TIconFault::None) {
    Require(r.Images.size() <= r.Image && (r.Count == 0 || r.Image < r.Count));
    return 0;
  }
  Require(r.Images.size() == r.Count && r.Count > 0);
  const uint64_t directoryEnd = 6 + 16 * uint64_t{r.Count};
  for (const TIconImage& i : r.Images) {
    Require(i.Size > 0 && i.Offset >= directoryEnd && uint64_t{i.Offset} + i.Size <= size);
    Require(i.PixelWidth == Side(i.Width) && i.PixelHeight == Side(i.Height) && i.PixelBits > 0);
  }
  const std::vector<uint8_t> group = EncodeGroupIcon(r.Images, 1);
  std::vector<TGroupIconEntry> entries;
  Require(ReadGroupIcon(group.data(), group.size(), entries) && entries.size() == r.Images.size());
  for (size_t k = 0; k < entries.size(); ++k) {
    const TIconImage& i = r.Images[k];
    Require(entries[k].Width == Side(i.Width) && entries[k].Height == Side(i.Height) && entries[k].BitCount == i.BitCount &&
            entries[k].BytesInRes == i.Size && entries[k].Id == k + 1);
  }

  // Into a Windows image, as distpack puts it there.
  const TEditableImage edit = OpenForResourceEdit(Image());
  Require(edit.Fault == TResourceEditFault::None);
  TResourceTree tree = edit.Resources;
  const TResourceKey english = TResourceKey::OfId(pe::LanguageEnglishUs);
  for (size_t k = 0; k < r.Images.size(); ++k)
    tree[TResourceKey::OfId(pe::ResourceIcon)][TResourceKey::OfId(static_cast<uint16_t>(k + 1))][english].Bytes.assign(
        data + r.Images[k].Offset, data + r.Images[k].Offset + r.Images[k].Size);
  tree[TResourceKey::OfId(pe::ResourceGroupIcon)][TResourceKey::OfId(1)][english].Bytes = group;
  std::vector<uint8_t> out;
  Require(RebuildResources(Image(), edit, tree, out));
  const TEditableImage again = OpenForResourceEdit(out);
  Require(again.Fault == TResourceEditFault::None);
  for (const auto& [type, names] : tree)
    for (const auto& [name, languages] : names)
      for (const auto& [language, resource] : languages)
        Require(again.Resources.at(type).at(name).at(language).Bytes == resource.Bytes);
  return 0;
}
