// Fuzz target: any bytes as a Windows stub whose resource section distpack rebuilds. Its layout
// and resource tree are read through a reader that aborts on any read outside the bytes; where
// the image takes the rebuild, it is rebuilt with its own resources and an icon, a group and a
// version resource added, and the result must hold together: it opens for the rebuild again,
// holds exactly the resources written, keeps every byte between its section table and its resources
// and the relocations' bytes, has a size of image on the section alignment that covers its last
// section, the checksum of its bytes, and gives the same bytes when rebuilt again with the same
// resources. Seeds: tests/fuzz/corpus/resource_fuzz/.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "payload/format.h"
#include "payload/pe_checksum.h"
#include "payload/pe_format.h"
#include "payload/pe_layout.h"
#include "payload/pe_resources.h"
#include "payload/resource_edit.h"
#include "payload/version_resource.h"

namespace {

struct TView {
  const uint8_t* Data;
  size_t Size;
};

void ReadChecked(void* context, uint32_t pos, uint8_t* buffer, uint32_t count) {
  const TView& v = *static_cast<TView*>(context);
  if (uint64_t{pos} + count > v.Size) std::abort();
  std::memcpy(buffer, v.Data + pos, count);
}

// The line of a check that fails is named before the abort, for the finding's log.
void Require(bool holds, int line = __builtin_LINE()) {
  if (holds) return;
  std::fprintf(stderr, "%s:%d: a check failed\n", __FILE__, line);
  std::abort();
}

TResourceKey Id(uint16_t id) { return TResourceKey::OfId(id); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > Max32) return 0;
  TView view{data, size};
  const TImageBytes bytes{static_cast<uint32_t>(size), ReadChecked, &view};
  const TPeLayout layout = ReadPeLayout(bytes);
  const TResourceTreeRead read = ReadResourceTree(bytes, layout);
  for (const TResourceLeaf& leaf : read.Leaves) Require(uint64_t{leaf.FilePosition} + leaf.Size <= size);

  const std::vector<uint8_t> image(data, data + size);
  const TEditableImage edit = OpenForResourceEdit(image);
  if (edit.Fault != TResourceEditFault::None) return 0;
  Require(layout.Fault == TPeLayoutFault::None && read.Fault == TResourceTreeFault::None);

  TResourceTree tree = edit.Resources;
  const TResourceKey english = Id(pe::LanguageEnglishUs);
  tree[Id(pe::ResourceIcon)][Id(1)][english].Bytes.assign(40, 0x11);
  tree[Id(pe::ResourceGroupIcon)][Id(1)][english].Bytes.assign(20, 0x22);
  TVersionInfo info;
  info.Strings = {{"ProductName", "Fuzz"}};
  tree[Id(pe::ResourceVersion)][Id(1)][english].Bytes = EncodeVersionResource(info);
  std::vector<uint8_t> out;
  if (!RebuildResources(image, edit, tree, out)) return 0;

  const TEditableImage again = OpenForResourceEdit(out);
  Require(again.Fault == TResourceEditFault::None);
  Require(again.Resources.size() == tree.size());
  for (const auto& [type, names] : tree) {
    Require(again.Resources.at(type).size() == names.size());
    for (const auto& [name, languages] : names)
      for (const auto& [language, resource] : languages)
        Require(again.Resources.at(type).at(name).at(language).Bytes == resource.Bytes);
  }
  const TPeLayout& l = again.Layout;
  const TPeSection& r = l.Sections[again.ResourceSection];
  const TPeSection& was = edit.Layout.Sections[edit.ResourceSection];
  Require(r.VirtualAddress == was.VirtualAddress && r.PointerToRawData == was.PointerToRawData);
  // Between the section table and the resources: every byte as it was.
  const uint32_t headers = edit.Layout.OptionalAt + edit.Layout.SizeOfOptionalHeader + edit.Layout.SectionCount * pe::SectionHeaderSize;
  Require(headers <= was.PointerToRawData);
  Require(std::equal(out.begin() + headers, out.begin() + was.PointerToRawData, image.begin() + headers));
  if (edit.RelocationSection >= 0) {
    const TPeSection& before = edit.Layout.Sections[edit.RelocationSection];
    const TPeSection& after = l.Sections[again.RelocationSection];
    Require(after.SizeOfRawData == before.SizeOfRawData && after.VirtualAddress >= r.VirtualEnd());
    Require(std::equal(out.begin() + after.PointerToRawData, out.begin() + after.RawEnd(), image.begin() + before.PointerToRawData));
    Require(l.Directories[pe::BaseRelocationDirectoryIndex].Address == after.VirtualAddress);
  }
  const TPeSection& last = again.RelocationSection >= 0 ? l.Sections[again.RelocationSection] : r;
  Require(l.SizeOfImage % l.SectionAlignment == 0 && l.SizeOfImage >= last.VirtualEnd());
  Require(l.CheckSum == PeChecksumOf(out.data(), out.size(), l.OptionalAt + pe::optional_field::CheckSum));
  std::vector<uint8_t> twice;
  Require(RebuildResources(out, again, tree, twice) && twice == out);
  return 0;
}
