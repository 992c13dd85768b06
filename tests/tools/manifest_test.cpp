// The manifest's encoding and the rules demo-setup and inspect hold every list to.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "payload/format.h"
#include "tools/common/manifest.h"
#include "tools/common/manifest_check.h"

namespace {

using manifest::TEntry;
using manifest::TKind;

TEntry Folder(const std::string& path, uint16_t mode = 0755) { return TEntry{TKind::Folder, mode, path, 0, 0, 1}; }
TEntry File(const std::string& path, uint32_t offset, uint32_t size, uint16_t mode = 0644) {
  return TEntry{TKind::File, mode, path, offset, size, 1};
}
TEntry Link(const std::string& path, const std::string& target, uint16_t mode = 0777) {
  return TEntry{TKind::Link, mode, path, 0, 0, 1, target};
}

// "" when the list passes, else the text of the first refusal.
std::string Check(const std::vector<TEntry>& entries, uint32_t dataSize, std::vector<uint32_t> counts = {}) {
  manifest::TPreamble p{1, counts.empty() ? static_cast<uint32_t>(entries.size()) : counts[0], dataSize};
  try {
    manifest::TManifestChecker c(p);
    for (const TEntry& e : entries) c.Check(e);
    c.Finish(1);
  } catch (const manifest::EManifestError& e) {
    return e.what();
  }
  return "";
}

TEST(Manifest, RulesRefuseEveryPathThatCouldLeaveTheTargetOrRepeat) {
  struct TCase {
    const char* Name;
    std::vector<TEntry> Entries;
    uint32_t DataSize;
    const char* Refusal;  // nullptr: accepted
  };
  const std::string nul("a\0b", 3);
  const std::vector<TCase> cases = {
      {"a sound tree", {File("a", 0, 3), Folder("d"), Folder("d/e"), File("d/e/f", 3, 2), File("d/g", 5, 0), File("z", 5, 1)}, 6, nullptr},
      {"absolute", {File("/etc/passwd", 0, 0)}, 0, "absolute"},
      {"dot-dot first", {File("../escape", 0, 0)}, 0, "'..'"},
      {"dot-dot inside", {Folder("a"), File("a/../../x", 0, 0)}, 0, "'..'"},
      {"dot", {Folder("a"), File("a/./b", 0, 0)}, 0, "'.'"},
      {"empty name", {Folder("a"), File("a//b", 0, 0)}, 0, "empty name"},
      {"trailing slash", {Folder("a/")}, 0, "empty name"},
      {"empty path", {File("", 0, 0)}, 0, "is empty"},
      {"backslash", {File("a\\..\\b", 0, 0)}, 0, "'\\'"},
      {"NUL", {File(nul, 0, 0)}, 0, "NUL"},
      {"too long", {File(std::string(4096, 'x'), 0, 0)}, 0, "longer than 4095"},
      {"name too long", {File(std::string(256, 'x'), 0, 0)}, 0, "longer than 255"},
      {"file before its folder", {File("d/x", 0, 0), Folder("d")}, 0, "before the entry of its folder"},
      {"back into a closed folder", {Folder("a"), Folder("b"), File("a/x", 0, 0)}, 0, "before the entry of its folder"},
      {"out of order", {File("b", 0, 0), File("a", 0, 0)}, 0, "out of order"},
      {"repeated", {File("a", 0, 0), File("a", 0, 0)}, 0, "repeats"},
      {"folder repeated as a file", {Folder("a"), File("a", 0, 0)}, 0, "repeats"},
      {"gap in the file data", {File("a", 0, 2), File("b", 3, 1)}, 4, "begins at 3"},
      {"overlapping file data", {File("a", 0, 2), File("b", 1, 1)}, 3, "begins at 1"},
      {"beyond DataSize", {File("a", 0, 5)}, 4, "beyond the 4 bytes"},
      {"DataSize not used up", {File("a", 0, 2)}, 4, "the files take 2 bytes"},
      {"mode beyond 0777", {File("a", 0, 0, 04755)}, 0, "mode"},
      {"links among the files, taking no file data", {Link("a", "z"), Folder("d"), Link("d/l", "../a"), File("z", 0, 3)}, 3,
       nullptr},
      {"a link that leads out", {Folder("d"), Link("d/l", "../../x")}, 0, "is a link whose target \"../../x\" climbs above"},
      {"an entry inside a link", {Link("l", "."), File("l/x", 0, 0)}, 0, "before the entry of its folder"},
      {"a link's mode beyond 0777", {Link("l", "x", 01777)}, 0, "mode"},
  };
  for (const TCase& c : cases) {
    const std::string got = Check(c.Entries, c.DataSize);
    if (c.Refusal == nullptr) {
      EXPECT_EQ(got, "") << c.Name;
    } else {
      EXPECT_NE(got.find(c.Refusal), std::string::npos) << c.Name << ": " << got;
    }
  }
}

// A target is taken from the link's own folder, Depth folders below the top.
TEST(Manifest, ALinkLeadsOnlyInsideTheTree) {
  struct TCase {
    size_t Depth;
    std::string Target;
    const char* Fault;  // nullptr: it leads inside
  };
  const std::vector<TCase> cases = {
      {0, "libfoo.so.1", nullptr},
      {0, "sub/dir/", nullptr},
      {0, ".", nullptr},
      {0, "./a//b/.", nullptr},
      {0, "not-there-yet", nullptr},
      {1, "..", nullptr},
      {2, "../../top/x", nullptr},
      {2, ".././../x", nullptr},
      {0, "/etc/passwd", "is absolute"},
      {3, "/", "is absolute"},
      {0, "..", "climbs above the top of the tree (1 folders up from one 0 below it)"},
      {0, "../x", "climbs above the top"},
      {2, "../../../x", "climbs above the top"},
      {1, "./../..", "climbs above the top"},
      // Through a name that may be a link to "." (or to anything the target held before), "..".
      {3, "a/..", "behind a name"},
      {1, "../a/../b", "behind a name"},
      {0, "", "is empty"},
      {0, std::string("a\0b", 3), "NUL"},
      {0, std::string(4096, 'x'), "longer than 4095 bytes"},
      {0, std::string(4095, 'x'), nullptr},
  };
  for (const TCase& c : cases) {
    const std::string got = manifest::LinkTargetFault(c.Target, c.Depth);
    if (c.Fault == nullptr) {
      EXPECT_EQ(got, "") << c.Depth << " " << c.Target;
    } else {
      EXPECT_NE(got.find(c.Fault), std::string::npos) << c.Depth << " " << c.Target << ": " << got;
    }
  }
}

TEST(Manifest, CountsInThePreambleMustMatch) {
  EXPECT_NE(Check({File("a", 0, 0)}, 0, {2}).find("announces 2 entries"), std::string::npos);
  EXPECT_NE(Check({File("a", 0, 0), File("b", 0, 0)}, 0, {1}).find("beyond the 1 entries"), std::string::npos);
  manifest::TPreamble p{3, 0, 0};
  manifest::TManifestChecker c(p);
  EXPECT_THROW(c.Finish(2), manifest::EManifestError);
}

TEST(Manifest, LongListsSplitIntoBlocksThatEachFitAndDecodeBack) {
  std::vector<TEntry> entries;
  entries.push_back(Folder("f"));
  entries.push_back(Link("f/+link", std::string(300, 't')));
  uint32_t offset = 0;
  for (int i = 0; i < 3000; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "%05d-", i);
    entries.push_back(File("f/" + std::string(name) + std::string(40, 'n'), offset, 7, 0600));
    entries.back().Adler = 0x01020304u + static_cast<uint32_t>(i);
    offset += 7;
  }
  const std::vector<manifest::TBytes> blocks = manifest::EncodeManifest(entries, offset, 12345);
  ASSERT_GT(blocks.size(), 2u);
  std::vector<TEntry> decoded;
  manifest::TPreamble p;
  for (size_t i = 0; i < blocks.size(); ++i) {
    EXPECT_LE(blocks[i].size(), MaxBlockContent);
    manifest::DecodeBlock(blocks[i].data(), blocks[i].size(), i == 0, p, [&](const TEntry& e) { decoded.push_back(e); });
  }
  EXPECT_EQ(p.BlockCount, blocks.size());
  EXPECT_EQ(p.EntryCount, entries.size());
  EXPECT_EQ(p.DataSize, offset);
  EXPECT_EQ(p.StreamSize, 12345u);
  ASSERT_EQ(decoded.size(), entries.size());
  for (size_t i = 0; i < entries.size(); ++i) {
    EXPECT_EQ(decoded[i].Path, entries[i].Path);
    EXPECT_EQ(decoded[i].Kind, entries[i].Kind);
    EXPECT_EQ(decoded[i].Mode, entries[i].Mode);
    EXPECT_EQ(decoded[i].Offset, entries[i].Offset);
    EXPECT_EQ(decoded[i].Size, entries[i].Size);
    EXPECT_EQ(decoded[i].Adler, entries[i].Adler);
    EXPECT_EQ(decoded[i].Target, entries[i].Target);
  }
}

TEST(Manifest, CutOffOrUnknownEntriesDoNotDecode) {
  manifest::TBytes block = manifest::EncodeManifest({File("abc", 0, 1), Link("l", "target")}, 1, 9)[0];
  manifest::TPreamble p;
  const size_t linkAt = manifest::PreambleSize + manifest::EncodedSize(File("abc", 0, 1));
  for (size_t cut = manifest::PreambleSize + 1; cut < block.size(); ++cut) {
    if (cut == linkAt) continue;  // the file whole, the link not begun
    EXPECT_THROW(manifest::DecodeBlock(block.data(), cut, true, p, [](const TEntry&) {}), manifest::EManifestError) << cut;
  }
  // The list of the files stored as they are, without links, is no manifest of this format.
  manifest::TBytes older = block;
  older[3] = '1';
  EXPECT_FALSE(manifest::IsManifestBlock(older.data(), older.size()));
  EXPECT_THROW(manifest::DecodeBlock(older.data(), older.size(), true, p, [](const TEntry&) {}), manifest::EManifestError);
  block[manifest::PreambleSize] = 'X';
  EXPECT_THROW(manifest::DecodeBlock(block.data(), block.size(), true, p, [](const TEntry&) {}), manifest::EManifestError);
  EXPECT_THROW(manifest::DecodeBlock(block.data() + 1, block.size() - 1, true, p, [](const TEntry&) {}),
               manifest::EManifestError);
}

}  // namespace
