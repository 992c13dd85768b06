#include "tools/common/manifest.h"

#include <cstring>
#include <limits>

namespace manifest {

namespace {

// Fixed bytes of an entry: kind, mode (16 bits), path length (16 bits).
constexpr uint32_t EntryHead = 5;
// Behind a file's path: offset, size, Adler-32.
constexpr uint32_t FileTail = 12;

}  // namespace

uint32_t EncodedSize(const TEntry& entry) {
  return EntryHead + static_cast<uint32_t>(entry.Path.size()) + (entry.Kind == TKind::File ? FileTail : 0);
}

std::vector<TBytes> EncodeManifest(const std::vector<TEntry>& entries, uint32_t dataSize) {
  std::vector<TBytes> blocks(1, TBytes(PreambleSize, 0));
  for (const TEntry& e : entries) {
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
  AppendLE32(preamble, static_cast<uint32_t>(entries.size()));
  AppendLE32(preamble, dataSize);
  std::memcpy(blocks[0].data(), preamble.data(), PreambleSize);
  return blocks;
}

bool IsManifestBlock(const uint8_t* content, size_t size) {
  return size >= PreambleSize && std::memcmp(content, Magic, sizeof Magic) == 0;
}

std::string Quoted(const std::string& text) {
  static const char hex[] = "0123456789abcdef";
  std::string out = "\"";
  for (unsigned char c : text) {
    if (c >= 0x20 && c < 0x7F && c != '"' && c != '\\') {
      out += static_cast<char>(c);
    } else {
      out += "\\x";
      out += hex[c >> 4];
      out += hex[c & 15];
    }
  }
  return out + "\"";
}

namespace detail {

void DecodePreamble(const uint8_t* p, size_t size, TPreamble& preamble) {
  if (!IsManifestBlock(p, size)) throw EManifestError("the first manifest block does not begin with its preamble");
  preamble.BlockCount = GetLE32(p + 4);
  preamble.EntryCount = GetLE32(p + 8);
  preamble.DataSize = GetLE32(p + 12);
}

size_t DecodeEntry(const uint8_t* p, size_t left, TEntry& entry) {
  if (left < EntryHead) throw EManifestError("an entry is cut off at the end of its block");
  const uint8_t kind = p[0];
  if (kind != static_cast<uint8_t>(TKind::Folder) && kind != static_cast<uint8_t>(TKind::File))
    throw EManifestError("an entry has the unknown kind " + std::to_string(kind));
  entry.Kind = static_cast<TKind>(kind);
  entry.Mode = GetLE16(p + 1);
  const uint16_t pathLength = GetLE16(p + 3);
  const size_t need = EntryHead + pathLength + (entry.Kind == TKind::File ? FileTail : 0);
  if (left < need) throw EManifestError("an entry is cut off at the end of its block");
  entry.Path.assign(reinterpret_cast<const char*>(p + EntryHead), pathLength);
  if (entry.Kind == TKind::File) {
    const uint8_t* tail = p + EntryHead + pathLength;
    entry.Offset = GetLE32(tail);
    entry.Size = GetLE32(tail + 4);
    entry.Adler = GetLE32(tail + 8);
  }
  return need;
}

}  // namespace detail

}  // namespace manifest
