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

bool TBlockLayout::Add(const TEntry& Entry) {
  if (Entry.Path.size() > std::numeric_limits<uint16_t>::max() || EncodedSize(Entry) > MaxBlockContent - PreambleSize)
    throw EManifestError("the path " + Quoted(Entry.Path) + " is too long for a manifest entry");
  const bool next = Fill + EncodedSize(Entry) > MaxBlockContent;
  if (next) {
    ++Count;
    Fill = 0;
  }
  Fill += EncodedSize(Entry);
  return next;
}

TManifestEncoder::TManifestEncoder(uint32_t BlockCount, uint32_t EntryCount, uint32_t DataSize) : Block(PreambleSize) {
  std::memcpy(Block.data(), Magic, sizeof Magic);
  PutLE32(Block.data() + BlockCountAt, BlockCount);
  PutLE32(Block.data() + EntryCountAt, EntryCount);
  PutLE32(Block.data() + DataSizeAt, DataSize);
}

TBytes TManifestEncoder::Add(const TEntry& e) {
  TBytes full;
  if (Layout.Add(e)) full.swap(Block);
  Block.push_back(static_cast<uint8_t>(e.Kind));
  AppendLE16(Block, e.Mode);
  AppendLE16(Block, static_cast<uint16_t>(e.Path.size()));
  Block.insert(Block.end(), e.Path.begin(), e.Path.end());
  if (e.Kind == TKind::File) {
    AppendLE32(Block, e.Offset);
    AppendLE32(Block, e.Size);
    AppendLE32(Block, e.Adler);
  }
  return full;
}

TBytes TManifestEncoder::Finish() { return std::move(Block); }

std::vector<TBytes> EncodeManifest(const std::vector<TEntry>& Entries, uint32_t DataSize) {
  TBlockLayout layout;
  for (const TEntry& e : Entries) layout.Add(e);
  TManifestEncoder encoder(layout.Blocks(), static_cast<uint32_t>(Entries.size()), DataSize);
  std::vector<TBytes> blocks;
  for (const TEntry& e : Entries) {
    TBytes full = encoder.Add(e);
    if (!full.empty()) blocks.push_back(std::move(full));
  }
  blocks.push_back(encoder.Finish());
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
