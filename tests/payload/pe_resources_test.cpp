// The resource tree of a PE image, read from a tree made by hand and from damaged ones, and
// written back; the image checksum.
#include <gtest/gtest.h>

#include <string>

#include "payload/format.h"
#include "payload/pe_checksum.h"
#include "payload/pe_layout.h"
#include "payload/pe_resources.h"
#include "tests/payload/resource_fixtures.h"

namespace {

using namespace resource_fixtures;

TResourceTreeRead TreeOf(const TBytes& image) {
  const TImageBytes bytes = ImageBytesOf(image.data(), static_cast<uint32_t>(image.size()));
  const TPeLayout layout = ReadPeLayout(bytes);
  EXPECT_EQ(layout.Fault, TPeLayoutFault::None);
  return ReadResourceTree(bytes, layout);
}

TEST(PeResources, TheLeavesOfATreeMadeByHand) {
  const TBytes image = TinyImage(ManifestTree());
  const TResourceTreeRead r = TreeOf(image);
  EXPECT_EQ(r.Fault, TResourceTreeFault::None);
  EXPECT_TRUE(r.Present);
  ASSERT_EQ(r.Leaves.size(), 1u);
  const TResourceLeaf& leaf = r.Leaves[0];
  EXPECT_EQ(leaf.Type, TResourceKey::OfId(24));
  EXPECT_EQ(leaf.Name, TResourceKey::OfId(1));
  EXPECT_EQ(leaf.Language, TResourceKey::OfId(0x409));
  EXPECT_EQ(leaf.DataRva, 0x2060u);
  EXPECT_EQ(leaf.Size, 5u);
  // .rsrc's raw data begins at 0x400.
  EXPECT_EQ(leaf.FilePosition, 0x460u);
  EXPECT_EQ(std::string(image.begin() + 0x460, image.begin() + 0x465), "<xml>");

  // No resource directory: no tree, and no fault.
  TBytes none = image;
  PutLE32(none.data() + Directory(2), 0);
  PutLE32(none.data() + Directory(2) + 4, 0);
  const TResourceTreeRead empty = TreeOf(none);
  EXPECT_FALSE(empty.Present);
  EXPECT_EQ(empty.Fault, TResourceTreeFault::None);
}

TEST(PeResources, ADamagedTreeIsRefusedWhereItFails) {
  // Offsets in the hand-made tree (resource_fixtures.h), from the section's start at 0x400.
  auto with32 = [](size_t at, uint32_t v) {
    TBytes t = ManifestTree();
    PutLE32(t.data() + at, v);
    return t;
  };
  auto with16 = [](size_t at, uint16_t v) {
    TBytes t = ManifestTree();
    PutLE16(t.data() + at, v);
    return t;
  };
  // The tree of ManifestTree with a second root entry, (name, target): everything behind the
  // root moves on by 8 bytes, the name's directory to 0x20.
  auto twoTypes = [](uint32_t name, uint32_t target) {
    TBytes t = ManifestTree();
    t.insert(t.begin() + 0x18, 8, 0);
    PutLE16(t.data() + 14, 2);
    PutLE32(t.data() + 20, 0x80000020);
    PutLE32(t.data() + 0x18, name);
    PutLE32(t.data() + 0x1c, target);
    PutLE32(t.data() + 0x20 + 20, 0x80000038);
    PutLE32(t.data() + 0x38 + 20, 0x50);
    PutLE32(t.data() + 0x50, 0x2068);
    return t;
  };
  struct TCase {
    const char* Name;
    TBytes Tree;
    uint32_t DirectoryAddress;
    TResourceTreeFault Fault;
  } cases[] = {
      {"the directory in no section", ManifestTree(), 0x9000, TResourceTreeFault::NotInSection},
      {"a root claiming more entries than the section holds", with16(14, 0x7fff), 0x2000, TResourceTreeFault::DirectoryCut},
      {"a subdirectory beyond the section", with32(20, 0x80000400), 0x2000, TResourceTreeFault::DirectoryCut},
      {"a name text beyond the section", with32(16, 0x80000100), 0x2000, TResourceTreeFault::NameCut},
      {"a name text longer than the section", with32(0x18 + 16, 0x80000060), 0x2000, TResourceTreeFault::NameCut},
      {"a number beyond 16 bits", with32(16, 0x10018), 0x2000, TResourceTreeFault::NameCut},
      {"a data entry beyond the section", with32(0x30 + 20, 0x1f8), 0x2000, TResourceTreeFault::DataEntryCut},
      {"data outside every section", with32(0x48, 0x7000), 0x2000, TResourceTreeFault::DataOutside},
      {"data running past its section's own bytes", with32(0x48 + 4, 0x100), 0x2000, TResourceTreeFault::DataOutside},
      {"a type leading to data", with32(20, 0x48), 0x2000, TResourceTreeFault::WrongDepth},
      {"a language leading to a directory", with32(0x30 + 20, 0x80000000), 0x2000, TResourceTreeFault::WrongDepth},
      {"a name leading back to the root", with32(0x18 + 20, 0x80000000), 0x2000, TResourceTreeFault::Revisited},
      {"two types sharing one directory of names", twoTypes(3, 0x80000020), 0x2000, TResourceTreeFault::Revisited},
      {"two types of one number", twoTypes(24, 0x80000020), 0x2000, TResourceTreeFault::Duplicate},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TBytes image = TinyImage(c.Tree);
    PutLE32(image.data() + Directory(2), c.DirectoryAddress);
    EXPECT_EQ(TreeOf(image).Fault, c.Fault);
  }
}

TEST(PeResources, AWrittenTreeReadsBackInTheDirectoriesOrder) {
  TResourceTree tree;
  auto bytes = [](const char* text) { return TResourceData{0, TBytes(text, text + std::strlen(text))}; };
  tree[TResourceKey::OfId(24)][TResourceKey::OfId(1)][TResourceKey::OfId(0x409)] = bytes("manifest");
  // Empty, and last: its data lies at the section's very end.
  tree[TResourceKey::OfId(24)][TResourceKey::OfId(2)][TResourceKey::OfId(0x409)] = bytes("");
  tree[TResourceKey::OfId(3)][TResourceKey::OfId(2)][TResourceKey::OfId(0x409)] = bytes("icon two");
  tree[TResourceKey::OfId(3)][TResourceKey::OfId(1)][TResourceKey::OfId(0x409)] = bytes("icon one, nine bytes");
  tree[TResourceKey::OfName(u"ZDATA")][TResourceKey::OfName(u"Ünï")][TResourceKey::OfId(0x407)] = {1252, {1, 2, 3}};
  tree[TResourceKey::OfName(u"ZDATA")][TResourceKey::OfName(u"Ünï")][TResourceKey::OfId(0)] = bytes("");
  const TBytes section = EncodeResourceSection(tree, 0x2000);
  ASSERT_FALSE(section.empty());
  EXPECT_EQ(section, EncodeResourceSection(tree, 0x2000));
  const TBytes image = TinyImage(section);
  const TResourceTreeRead r = TreeOf(image);
  ASSERT_EQ(r.Fault, TResourceTreeFault::None);
  // Named types before numbered ones; each directory's numbers rising.
  struct TWant {
    TResourceKey Type, Name, Language;
    uint32_t CodePage;
    std::string Data;
  } want[] = {
      {TResourceKey::OfName(u"ZDATA"), TResourceKey::OfName(u"Ünï"), TResourceKey::OfId(0), 0, ""},
      {TResourceKey::OfName(u"ZDATA"), TResourceKey::OfName(u"Ünï"), TResourceKey::OfId(0x407), 1252, "\1\2\3"},
      {TResourceKey::OfId(3), TResourceKey::OfId(1), TResourceKey::OfId(0x409), 0, "icon one, nine bytes"},
      {TResourceKey::OfId(3), TResourceKey::OfId(2), TResourceKey::OfId(0x409), 0, "icon two"},
      {TResourceKey::OfId(24), TResourceKey::OfId(1), TResourceKey::OfId(0x409), 0, "manifest"},
      {TResourceKey::OfId(24), TResourceKey::OfId(2), TResourceKey::OfId(0x409), 0, ""},
  };
  ASSERT_EQ(r.Leaves.size(), std::size(want));
  for (size_t i = 0; i < std::size(want); ++i) {
    SCOPED_TRACE(i);
    const TResourceLeaf& leaf = r.Leaves[i];
    EXPECT_EQ(leaf.Type, want[i].Type);
    EXPECT_EQ(leaf.Name, want[i].Name);
    EXPECT_EQ(leaf.Language, want[i].Language);
    EXPECT_EQ(leaf.CodePage, want[i].CodePage);
    EXPECT_EQ(leaf.DataRva % 8, 0u);
    EXPECT_EQ(std::string(image.begin() + leaf.FilePosition, image.begin() + leaf.FilePosition + leaf.Size), want[i].Data);
  }
  EXPECT_EQ(r.Leaves.back().DataRva, 0x2000 + section.size());
  // The root: 1 named and 2 numbered entries, time stamp 0.
  EXPECT_EQ(GetLE16(section.data() + 12), 1);
  EXPECT_EQ(GetLE16(section.data() + 14), 2);
  EXPECT_EQ(GetLE32(section.data() + 4), 0u);
}

TEST(PeChecksum, WordsWithTheirCarryFoldedBackInThenTheLength) {
  struct TCase {
    const char* Name;
    TBytes File;
    uint32_t CheckSumAt;
    uint32_t Sum;
  } cases[] = {
      {"one word", {0x01, 0x02}, 100, 0x0201 + 2},
      {"an odd byte is a word's low half", {0x01, 0x02, 0x03}, 100, 0x0201 + 0x0003 + 3},
      {"a carry comes back in", {0xff, 0xff, 0x02, 0x00}, 100, 0x0002 + 4},
      {"a carry twice", {0xff, 0xff, 0xff, 0xff, 0xff, 0xff}, 100, 0xffff + 6},
      {"the checksum field counts as zero", {0x01, 0x00, 0xaa, 0xbb, 0xcc, 0xdd, 0x02, 0x00}, 2, 0x0003 + 8},
      {"a field cut by the end", {0x01, 0x00, 0xaa}, 2, 0x0001 + 3},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    EXPECT_EQ(PeChecksumOf(c.File.data(), c.File.size(), c.CheckSumAt), c.Sum);
  }
  // Handed over in pieces of any size, odd ones too, the sum is the same.
  TBytes file(1001);
  for (size_t i = 0; i < file.size(); ++i) file[i] = static_cast<uint8_t>(i * 37 + 11);
  const uint32_t whole = PeChecksumOf(file.data(), file.size(), 2000);
  for (size_t piece : {1, 3, 64, 999}) {
    TPeChecksum sum;
    for (size_t at = 0; at < file.size(); at += piece) sum.Add(file.data() + at, std::min(piece, file.size() - at));
    EXPECT_EQ(sum.Value(), whole) << piece;
  }
}

}  // namespace
