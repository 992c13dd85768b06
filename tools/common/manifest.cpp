#include "tools/common/manifest.h"

#include <cstring>
#include <limits>

#include "payload/format.h"
#include "runtime/text/shown_string.h"

namespace manifest {

namespace {

// Fixed bytes of an entry: kind, mode (16 bits), path length (16 bits).
constexpr uint32_t EntryHead = 5;
// Behind a file's path: offset, size, Adler-32.
constexpr uint32_t FileTail = 12;
// Field offsets within the preamble, behind Magic.
constexpr uint32_t BlockCountAt = 4, EntryCountAt = 8, DataSizeAt = 12;

}  // namespace

uint32_t EncodedSize(const TEntry& Entry) {
  return EntryHead + static_cast<uint32_t>(Entry.Path.size()) + (Entry.Kind == TKind::File ? FileTail : 0);
}

std::vector<TBytes> EncodeManifest(const std::vector<TEntry>& Entries, uint32_t DataSize) {
  std::vector<TBytes> blocks(1, TBytes(PreambleSize, 0));
  for (const TEntry& e : Entries) {
    if (e.Path.size() > std::numeric_limits<uint16_t>::max() || EncodedSize(e) > MaxBlockContent - PreambleSize)
      throw EManifestError("the path " + Quoted(e.Path) + " is too long for a manifest entry");
    if (blocks.back().size() + EncodedSize(e) > MaxBlockContent) blocks.emplace_back();
    TBytes& b = blocks.back();
    b.push_back(static_cast<uint8_t>(e.Kind));
    AppendLE16(b, e.Mode);
    AppendLE16(b, static_cast<uint16_t>(e.Path.size()));
    b.insert(b.end(), e.Path.begin(), e.Path.end());
    if (e.Kind == TKind::File) {
      AppendLE32(b, e.Offset);
      AppendLE32(b, e.Size);
      AppendLE32(b, e.Adler);
    }
  }
  TBytes preamble(Magic, Magic + sizeof Magic);
  AppendLE32(preamble, static_cast<uint32_t>(blocks.size()));
  AppendLE32(preamble, static_cast<uint32_t>(Entries.size()));
  AppendLE32(preamble, DataSize);
  std::memcpy(blocks[0].data(), preamble.data(), PreambleSize);
  return blocks;
}

bool IsManifestBlock(const uint8_t* Content, size_t Size) {
  return Size >= PreambleSize && std::memcmp(Content, Magic, sizeof Magic) == 0;
}

namespace detail {

void DecodePreamble(const uint8_t* P, size_t Size, TPreamble& Preamble) {
  if (!IsManifestBlock(P, Size)) throw EManifestError("the first manifest block does not begin with its preamble");
  Preamble.BlockCount = GetLE32(P + BlockCountAt);
  Preamble.EntryCount = GetLE32(P + EntryCountAt);
  Preamble.DataSize = GetLE32(P + DataSizeAt);
}

size_t DecodeEntry(const uint8_t* P, size_t Left, TEntry& Entry) {
  if (Left < EntryHead) throw EManifestError("an entry is cut off at the end of its block");
  const uint8_t kind = P[0];
  if (kind != static_cast<uint8_t>(TKind::Folder) && kind != static_cast<uint8_t>(TKind::File))
    throw EManifestError("an entry has the unknown kind " + std::to_string(kind));
  Entry.Kind = static_cast<TKind>(kind);
  Entry.Mode = GetLE16(P + 1);
  const uint16_t pathLength = GetLE16(P + 3);
  const size_t need = EntryHead + pathLength + (Entry.Kind == TKind::File ? FileTail : 0);
  if (Left < need) throw EManifestError("an entry is cut off at the end of its block");
  Entry.Path.assign(reinterpret_cast<const char*>(P + EntryHead), pathLength);
  if (Entry.Kind == TKind::File) {
    const uint8_t* tail = P + EntryHead + pathLength;
    Entry.Offset = GetLE32(tail);
    Entry.Size = GetLE32(tail + 4);
    Entry.Adler = GetLE32(tail + 8);
  }
  return need;
}

}  // namespace detail

}  // namespace manifest
