// The resource section of a PE image rebuilt with other resources, and the images whose layout
// cannot take that, over small images made by hand (tests/payload/resource_fixtures.h).
#include <gtest/gtest.h>

#include <string>

#include "payload/format.h"
#include "payload/pe_checksum.h"
#include "payload/pe_layout.h"
#include "payload/resource_edit.h"
#include "tests/payload/resource_fixtures.h"

namespace {

using namespace resource_fixtures;

TResourceKey Id(uint16_t id) { return TResourceKey::OfId(id); }

TEST(ResourceEdit, TheRebuiltImageHoldsTheNewResourcesAndMovesTheRelocationsBehindThem) {
  const TBytes image = TinyImage(ManifestTree());
  const TEditableImage edit = OpenForResourceEdit(image);
  ASSERT_EQ(edit.Fault, TResourceEditFault::None);
  EXPECT_EQ(edit.ResourceSection, 1u);
  EXPECT_EQ(edit.RelocationSection, 2);
  // The image's own resources, with their data.
  ASSERT_EQ(edit.Resources.size(), 1u);
  const TResourceData& manifest = edit.Resources.at(Id(24)).at(Id(1)).at(Id(0x409));
  EXPECT_EQ(std::string(manifest.Bytes.begin(), manifest.Bytes.end()), "<xml>");

  // 0x1234 bytes of a new resource: the section grows from 0x68 bytes to 0x12a0, 0x1400 in
  // the file, 0x2000 in memory.
  TResourceTree tree = edit.Resources;
  tree[Id(10)][Id(7)][Id(0x409)].Bytes.assign(0x1234, 0xab);
  TBytes out;
  ASSERT_TRUE(RebuildResources(image, edit, tree, out));
  const uint32_t rsrcSize = GetLE32(out.data() + Section(1) + 8);
  EXPECT_GT(rsrcSize, 0x1234u);
  EXPECT_LE(rsrcSize, 0x1400u);
  EXPECT_EQ(GetLE32(out.data() + Section(1) + 12), 0x2000u);
  EXPECT_EQ(GetLE32(out.data() + Section(1) + 16), 0x1400u);
  EXPECT_EQ(GetLE32(out.data() + Section(1) + 20), 0x400u);
  EXPECT_EQ(GetLE32(out.data() + Directory(2)), 0x2000u);
  EXPECT_EQ(GetLE32(out.data() + Directory(2) + 4), rsrcSize);
  // .reloc: behind it on the next page and in the next 0x200 of the file, its bytes as before.
  EXPECT_EQ(GetLE32(out.data() + Section(2) + 12), 0x4000u);
  EXPECT_EQ(GetLE32(out.data() + Section(2) + 20), 0x1800u);
  EXPECT_EQ(GetLE32(out.data() + Directory(5)), 0x4000u);
  EXPECT_EQ(GetLE32(out.data() + Directory(5) + 4), GetLE32(image.data() + Directory(5) + 4));
  EXPECT_TRUE(std::equal(out.begin() + 0x1800, out.end(), image.begin() + 0x600));
  EXPECT_EQ(out.size(), 0x1a00u);
  EXPECT_EQ(GetLE32(out.data() + kSizeOfImage), 0x5000u);
  // The initialised data: .rsrc now 0x1400 bytes of it, not 0x200.
  EXPECT_EQ(GetLE32(out.data() + kInitialisedData), GetLE32(image.data() + kInitialisedData) + 0x1200);
  // Everything before the resources is as it was but the header fields above.
  EXPECT_TRUE(std::equal(out.begin() + 0x200, out.begin() + 0x400, image.begin() + 0x200));
  EXPECT_EQ(GetLE32(out.data() + kCheckSum), PeChecksumOf(out.data(), out.size(), kCheckSum));
  EXPECT_NE(GetLE32(out.data() + kCheckSum), 0u);

  // Read again: what was asked for, and ready for another rebuild.
  const TEditableImage again = OpenForResourceEdit(out);
  ASSERT_EQ(again.Fault, TResourceEditFault::None);
  EXPECT_EQ(again.Resources.size(), 2u);
  EXPECT_EQ(again.Resources.at(Id(10)).at(Id(7)).at(Id(0x409)).Bytes, tree[Id(10)][Id(7)][Id(0x409)].Bytes);
  EXPECT_EQ(again.Resources.at(Id(24)).at(Id(1)).at(Id(0x409)).Bytes, manifest.Bytes);
  // The same inputs, the same bytes; the old tree back, the old size back.
  TBytes twice, back;
  ASSERT_TRUE(RebuildResources(image, edit, tree, twice));
  EXPECT_EQ(twice, out);
  ASSERT_TRUE(RebuildResources(out, again, edit.Resources, back));
  EXPECT_EQ(back.size(), image.size());
  EXPECT_EQ(GetLE32(back.data() + Section(2) + 12), 0x3000u);
}

TEST(ResourceEdit, AnImageWithoutRelocationsGrowsAtItsEnd) {
  TImageParts parts = Parts(ManifestTree());
  parts.Relocations = false;
  const TBytes image = TinyImage(parts);
  const TEditableImage edit = OpenForResourceEdit(image);
  ASSERT_EQ(edit.Fault, TResourceEditFault::None);
  EXPECT_EQ(edit.RelocationSection, -1);
  TResourceTree tree = edit.Resources;
  tree[Id(10)][Id(1)][Id(0)].Bytes.assign(0x300, 1);
  TBytes out;
  ASSERT_TRUE(RebuildResources(image, edit, tree, out));
  EXPECT_EQ(out.size(), 0x400u + 0x400u);
  EXPECT_EQ(GetLE32(out.data() + kSizeOfImage), 0x3000u);
}

TEST(ResourceEdit, ALayoutThatCannotTakeTheChangeIsRefusedWithItsReason) {
  using F = TResourceEditFault;
  auto with32 = [](TBytes b, size_t at, uint32_t v) {
    PutLE32(b.data() + at, v);
    return b;
  };
  const TBytes sound = TinyImage(ManifestTree());
  TImageParts behindReloc = Parts(ManifestTree());
  behindReloc.Behind = ".data";
  TImageParts behindRsrc = behindReloc;
  behindRsrc.Relocations = false;
  TImageParts intoRsrc = Parts(ManifestTree());
  intoRsrc.RelocatedPage = 0x2000;
  TImageParts intoLastBytes = Parts(ManifestTree());
  intoLastBytes.RelocatedOffsets = {0xffc};  // 8 bytes from 0x1ffc run into 0x2000
  TBytes overlay = sound;
  overlay.push_back(0);
  TBytes cut = sound;
  cut.pop_back();
  TBytes plainPe(0x200, 0);
  plainPe[0] = 'M';
  struct TCase {
    const char* Name;
    TBytes Image;
    TResourceEditFault Fault;
    uint64_t Detail;
    std::string Section;
  } cases[] = {
      {"no PE image", plainPe, F::NotPe, 1, ""},
      {"signed", with32(with32(sound, Directory(4), 0x800), Directory(4) + 4, 0x10), F::Signed, 0x10, ""},
      {"a symbol table", with32(sound, kSymbolTable, 0x700), F::SymbolTable, 0x700, ""},
      {"a file alignment of 256", with32(sound, kFileAlignment, 0x100), F::Alignment, 0x100, ""},
      {"the data of .text inside the section table", with32(sound, Section(0) + 20, 0x180), F::HeadersOverlapped, 0, ".text"},
      {"no resource directory", with32(sound, Directory(2) + 4, 0), F::NoResources, 0, ""},
      {"the resources inside .text", with32(sound, Directory(2), 0x1010), F::ResourcesNotSectionStart, 0x1010, ""},
      {"a section behind the relocations", TinyImage(behindReloc), F::ResourcesNotLast, 0, ".data"},
      {"a section behind the resources", TinyImage(behindRsrc), F::ResourcesNotLast, 0, ".data"},
      {"relocations into the resources", TinyImage(intoRsrc), F::RelocationIntoResources, 0x2010, ""},
      {"a relocation running into the resources", TinyImage(intoLastBytes), F::RelocationIntoResources, 0x1ffc, ""},
      {"a block of relocations longer than its directory", with32(sound, 0x604, 0x20), F::RelocationsCut, 0, ""},
      {"the debug directory in the resources", with32(with32(sound, Directory(6), 0x2010), Directory(6) + 4, 0x1c),
       F::DirectoryIntoResources, 6, ""},
      {"a byte behind the last section", overlay, F::Overlay, 1, ""},
      {"the last section cut short", cut, F::SectionCut, 0, ".reloc"},
      {"a damaged resource tree", with32(sound, 0x400 + 20, 0x80000400), F::Tree, 0x400 + 0x68, ""},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    const TEditableImage e = OpenForResourceEdit(c.Image);
    EXPECT_EQ(e.Fault, c.Fault);
    EXPECT_EQ(e.Detail, c.Detail);
    EXPECT_EQ(std::string(e.Section), c.Section);
  }
}

}  // namespace
