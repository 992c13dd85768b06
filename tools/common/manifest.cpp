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
// Behind a link's path: the target's length (16 bits), then the target.
constexpr uint32_t LinkHead = 2;
// Field offsets within the preamble, behind Magic.
constexpr uint32_t BlockCountAt = 4, EntryCountAt = 8, DataSizeAt = 12, StreamSizeAt = 16;

bool Known(uint8_t kind) {
  return kind == static_cast<uint8_t>(TKind::Folder) || kind == static_cast<uint8_t>(TKind::File) ||
         kind == static_cast<uint8_t>(TKind::Link);
}

}  // namespace

uint32_t EncodedSize(const TEntry& Entry) {
  const auto path = static_cast<uint32_t>(Entry.Path.size());
  switch (Entry.Kind) {
    case TKind::File: return EntryHead + path + FileTail;
    case TKind::Link: return EntryHead + path + LinkHead + static_cast<uint32_t>(Entry.Target.size());
    case TKind::Folder: break;
  }
  return EntryHead + path;
}

bool TBlockLayout::Add(const TEntry& Entry) {
  constexpr size_t Max16 = std::numeric_limits<uint16_t>::max();
  // Both lengths within 16 bits first, so that the size's sum cannot wrap.
  if (Entry.Path.size() > Max16 || Entry.Target.size() > Max16 || EncodedSize(Entry) > MaxBlockContent - PreambleSize)
    throw EManifestError("the path " + Quoted(Entry.Path) + " is too long for a manifest entry");
  const bool next = Fill + EncodedSize(Entry) > MaxBlockContent;
  if (next) {
    ++Count;
    Fill = 0;
  }
  Fill += EncodedSize(Entry);
  return next;
}

TManifestEncoder::TManifestEncoder(uint32_t BlockCount, uint32_t EntryCount, uint32_t DataSize, uint32_t StreamSize)
    : Block(PreambleSize) {
  std::memcpy(Block.data(), Magic, sizeof Magic);
  PutLE32(Block.data() + BlockCountAt, BlockCount);
  PutLE32(Block.data() + EntryCountAt, EntryCount);
  PutLE32(Block.data() + DataSizeAt, DataSize);
  PutLE32(Block.data() + StreamSizeAt, StreamSize);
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
  } else if (e.Kind == TKind::Link) {
    AppendLE16(Block, static_cast<uint16_t>(e.Target.size()));
    Block.insert(Block.end(), e.Target.begin(), e.Target.end());
  }
  return full;
}

TBytes TManifestEncoder::Finish() { return std::move(Block); }

std::vector<TBytes> EncodeManifest(const std::vector<TEntry>& Entries, uint32_t DataSize, uint32_t StreamSize) {
  TBlockLayout layout;
  for (const TEntry& e : Entries) layout.Add(e);
  TManifestEncoder encoder(layout.Blocks(), static_cast<uint32_t>(Entries.size()), DataSize, StreamSize);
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
  Preamble.StreamSize = GetLE32(P + StreamSizeAt);
}

size_t DecodeEntry(const uint8_t* P, size_t Left, TEntry& Entry) {
  if (Left < EntryHead) throw EManifestError("an entry is cut off at the end of its block");
  const uint8_t kind = P[0];
  if (!Known(kind)) throw EManifestError("an entry has the unknown kind " + std::to_string(kind));
  Entry.Kind = static_cast<TKind>(kind);
  Entry.Mode = GetLE16(P + 1);
  const uint16_t pathLength = GetLE16(P + 3);
  size_t need = EntryHead + pathLength;
  switch (Entry.Kind) {
    case TKind::File: need += FileTail; break;
    case TKind::Link: need += LinkHead; break;
    case TKind::Folder: break;
  }
  if (Left < need) throw EManifestError("an entry is cut off at the end of its block");
  Entry.Path.assign(reinterpret_cast<const char*>(P + EntryHead), pathLength);
  const uint8_t* tail = P + EntryHead + pathLength;
  if (Entry.Kind == TKind::File) {
    Entry.Offset = GetLE32(tail);
    Entry.Size = GetLE32(tail + 4);
    Entry.Adler = GetLE32(tail + 8);
  } else if (Entry.Kind == TKind::Link) {
    const uint16_t targetLength = GetLE16(tail);
    need += targetLength;
    if (Left < need) throw EManifestError("an entry is cut off at the end of its block");
    Entry.Target.assign(reinterpret_cast<const char*>(tail + LinkHead), targetLength);
  }
  return need;
}

}  // namespace detail

}  // namespace manifest
