// Fuzz target: the manifest checker over the contents of manifest blocks, framed for the
// fuzzer as a 16-bit little-endian length in front of each block's content (the last takes
// what is left). The blocks are decoded and checked as inspect and demo-setup do it. Nothing
// may crash or touch memory outside its bounds, and a manifest the checker accepts must keep
// the rules by a reckoning of its own: no path twice, every parent a folder listed before,
// no empty, "." or ".." name, no NUL or '\', within the lengths, modes up to 0777, the files
// back to back, the counts right, every link's target resolved from its folder without leaving
// the tree and without climbing after a name; and its entries must encode back to the same
// bytes.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "tests/fuzz/manifest_mutator.h"
#include "tools/common/manifest_check.h"

namespace {

using manifest::TEntry;

// The target walked from the link's own folder, kept as the stack of names on the way: a ".."
// takes a name off, which must be one of the folder's, never one the target put on.
bool LeadsInside(const TEntry& link) {
  const std::string& t = link.Target;
  if (t.empty() || t.size() > manifest::MaxTargetLength || t.find('\0') != std::string::npos || t[0] == '/') return false;
  size_t folders = static_cast<size_t>(std::count(link.Path.begin(), link.Path.end(), '/'));
  size_t added = 0;
  std::string name;
  for (size_t i = 0; i <= t.size(); ++i) {
    if (i < t.size() && t[i] != '/') {
      name += t[i];
      continue;
    }
    if (name == "..") {
      if (added > 0 || folders == 0) return false;
      --folders;
    } else if (!name.empty() && name != ".") {
      ++added;
    }
    name.clear();
  }
  return true;
}

bool KeepsTheRules(const std::vector<TEntry>& entries, const manifest::TPreamble& preamble, uint32_t blocks) {
  std::set<std::string> paths, folders;
  uint64_t next = 0;
  for (const TEntry& e : entries) {
    const std::string& p = e.Path;
    if (p.empty() || p.size() > manifest::MaxPathLength || e.Mode > manifest::MaxMode) return false;
    if (p.find('\0') != std::string::npos || p.find('\\') != std::string::npos) return false;
    size_t start = 0;
    for (;;) {
      const size_t slash = p.find('/', start);
      const std::string name = p.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
      if (name.empty() || name == "." || name == ".." || name.size() > manifest::MaxNameLength) return false;
      if (slash == std::string::npos) break;
      if (folders.count(p.substr(0, slash)) == 0) return false;
      start = slash + 1;
    }
    if (!paths.insert(p).second) return false;
    if (e.Kind == manifest::TKind::Folder) {
      folders.insert(p);
    } else if (e.Kind == manifest::TKind::Link) {
      if (!LeadsInside(e)) return false;
    } else {
      if (e.Offset != next) return false;
      next += e.Size;
    }
  }
  return next == preamble.DataSize && entries.size() == preamble.EntryCount && blocks == preamble.BlockCount;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::vector<fuzz::TBytes> blocks = fuzz::UnframeBlocks(data, size);
  if (blocks.empty()) return 0;
  manifest::TPreamble preamble;
  std::vector<TEntry> entries;
  std::optional<manifest::TManifestChecker> checker;
  try {
    for (size_t i = 0; i < blocks.size(); ++i)
      manifest::DecodeBlock(blocks[i].data(), blocks[i].size(), i == 0, preamble, [&](const TEntry& e) {
        if (!checker) checker.emplace(preamble);
        checker->Check(e);
        entries.push_back(e);
      });
    if (!checker) checker.emplace(preamble);
    checker->Finish(static_cast<uint32_t>(blocks.size()));
  } catch (const manifest::EManifestError&) {
    return 0;
  }
  if (checker->FilesSeen() + checker->FoldersSeen() + checker->LinksSeen() != entries.size()) std::abort();
  if (!KeepsTheRules(entries, preamble, static_cast<uint32_t>(blocks.size()))) std::abort();

  // The same entries, as the encoder writes them, less the preambles, which carry the block
  // count of the encoder's own cut into blocks.
  fuzz::TBytes given, encoded;
  for (const fuzz::TBytes& b : blocks) given.insert(given.end(), b.begin(), b.end());
  for (const fuzz::TBytes& b : manifest::EncodeManifest(entries, preamble.DataSize, preamble.StreamSize))
    encoded.insert(encoded.end(), b.begin(), b.end());
  if (given.size() != encoded.size() ||
      std::memcmp(given.data() + manifest::PreambleSize, encoded.data() + manifest::PreambleSize,
                  given.size() - manifest::PreambleSize) != 0)
    std::abort();
  return 0;
}

extern "C" size_t LLVMFuzzerCustomMutator(uint8_t* data, size_t size, size_t maxSize, unsigned seed) {
  if (fuzz::PlainMutation()) return LLVMFuzzerMutate(data, size, maxSize);
  fuzz::TMutation m(seed, LLVMFuzzerMutate);
  std::vector<fuzz::TBytes> blocks = fuzz::UnframeBlocks(data, size);
  const auto n = static_cast<uint32_t>(blocks.size());
  const uint32_t i = m.Below(n);
  switch (m.Pick({n > 0 ? 8u : 0u, n > 0 ? 1u : 0u, n > 1 ? 1u : 0u, 1})) {
    case 0:
      fuzz::MutateManifestBlock(blocks[i], i == 0, m);
      break;
    case 1:
      blocks.insert(blocks.begin() + i + 1, fuzz::TBytes());
      break;
    case 2:
      blocks.erase(blocks.begin() + i);
      break;
    default:
      return LLVMFuzzerMutate(data, size, maxSize);
  }
  const fuzz::TBytes out = fuzz::FrameBlocks(blocks);
  if (out.empty() || out.size() > maxSize) return LLVMFuzzerMutate(data, size, maxSize);
  std::memcpy(data, out.data(), out.size());
  return out.size();
}
