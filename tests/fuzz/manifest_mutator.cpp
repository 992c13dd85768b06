#include "tests/fuzz/manifest_mutator.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <utility>

#include "inflate/adler32.h"
#include "payload/format.h"
#include "writer/zlib_stream.h"
#include "zlib.h"

namespace fuzz {

namespace {

using manifest::TEntry;
using manifest::TKind;

// One entry as a block holds it: a manifest of that entry alone, less its preamble.
TBytes EncodeEntry(const TEntry& e) {
  const TBytes block = manifest::EncodeManifest({e}, 0, 0)[0];
  return TBytes(block.begin() + manifest::PreambleSize, block.end());
}

// Paths that break one rule each, or that sit beside an entry already there.
std::string SpecialPath(const std::vector<TEntry>& Entries, TMutation& M) {
  const std::string near = Entries.empty() ? std::string("a") : Entries[M.Below(static_cast<uint32_t>(Entries.size()))].Path;
  switch (M.Below(14)) {
    case 0: return "..";
    case 1: return ".";
    case 2: return "";
    case 3: return "/" + near;
    case 4: return near + "//x";
    case 5: return near + "/";
    case 6: return near + "\\x";
    case 7: return near + std::string("\0x", 2);
    case 8: return std::string(manifest::MaxNameLength + M.Below(2), 'n');
    case 9: {
      std::string deep;
      while (deep.size() < manifest::MaxPathLength - 1) deep += "d/";
      return deep + (M.OneIn(2) ? "x" : "xy");
    }
    case 10: return near + "/" + near.substr(near.rfind('/') + 1);  // a child, of a file perhaps
    case 11: return near.substr(0, near.rfind('/') == std::string::npos ? 0 : near.rfind('/'));  // its parent
    case 12: return near + "/../" + near;
    default: return near;  // repeated
  }
}

// Link targets that break one rule each, or that lead just inside the tree.
std::string SpecialTarget(const TEntry& Link, TMutation& M) {
  const size_t depth = static_cast<size_t>(std::count(Link.Path.begin(), Link.Path.end(), '/'));
  std::string up;
  for (size_t i = 0; i < depth; ++i) up += "../";
  switch (M.Below(10)) {
    case 0: return "/" + Link.Target;
    case 1: return up + "..";  // one too many
    case 2: return up + "x";  // the top, just
    case 3: return "x/../" + Link.Target;
    case 4: return "";
    case 5: return Link.Target + std::string("\0x", 2);
    case 6: return std::string(manifest::MaxTargetLength + M.Below(2), 't');
    case 7: return ".";
    case 8: return "./" + up;
    default: return Link.Path;  // itself, by its path from the top
  }
}

TKind NextKind(TKind Kind) {
  switch (Kind) {
    case TKind::File: return TKind::Folder;
    case TKind::Folder: return TKind::Link;
    case TKind::Link: break;
  }
  return TKind::File;
}

// The bytes a sound zlib stream inflates to, or nothing.
bool Inflated(const TBytes& Stream, TBytes& Out) {
  z_stream s;
  std::memset(&s, 0, sizeof s);
  if (inflateInit(&s) != Z_OK) return false;
  s.next_in = const_cast<Bytef*>(Stream.data());
  s.avail_in = static_cast<uInt>(Stream.size());
  uint8_t buffer[4096];
  int code = Z_OK;
  // What a fuzzer's input can hold, and no more: a stream that would inflate further is none.
  while (code == Z_OK && Out.size() < (1u << 20)) {
    s.next_out = buffer;
    s.avail_out = sizeof buffer;
    code = inflate(&s, Z_NO_FLUSH);
    Out.insert(Out.end(), buffer, buffer + (sizeof buffer - s.avail_out));
  }
  inflateEnd(&s);
  return code == Z_STREAM_END;
}

}  // namespace

std::vector<TBytes> UnframeBlocks(const uint8_t* Data, size_t Size) {
  std::vector<TBytes> blocks;
  size_t at = 0;
  while (Size - at >= 2) {
    const size_t n = std::min<size_t>(GetLE16(Data + at), Size - at - 2);
    blocks.emplace_back(Data + at + 2, Data + at + 2 + n);
    at += 2 + n;
  }
  return blocks;
}

TBytes FrameBlocks(const std::vector<TBytes>& Blocks) {
  TBytes out;
  for (const TBytes& b : Blocks) {
    const size_t n = std::min<size_t>(b.size(), MaxBlockContent);
    AppendLE16(out, static_cast<uint16_t>(n));
    out.insert(out.end(), b.begin(), b.begin() + static_cast<ptrdiff_t>(n));
  }
  return out;
}

void MutateManifestBlock(TBytes& Content, bool First, TMutation& M) {
  manifest::TPreamble preamble;
  std::vector<TEntry> entries;
  try {
    manifest::DecodeBlock(Content.data(), Content.size(), First, preamble,
                          [&](const TEntry& e) { entries.push_back(e); });
  } catch (const manifest::EManifestError&) {
    M.Bytes(Content, 32);
    return;
  }
  TBytes out;
  if (First) out.assign(Content.begin(), Content.begin() + manifest::PreambleSize);
  const auto n = static_cast<uint32_t>(entries.size());
  const uint32_t i = M.Below(n);
  switch (M.Pick({n > 0 ? 4u : 0u, n > 0 ? 3u : 0u, n > 0 ? 1u : 0u, n > 0 ? 1u : 0u, n > 0 ? 2u : 0u, 2,
                  n > 0 ? 1u : 0u, n > 1 ? 1u : 0u, First ? 1u : 0u, n > 0 ? 2u : 0u, 1})) {
    case 0:
      M.Bytes(entries[i].Path, 16);
      break;
    case 1:
      entries[i].Path = SpecialPath(entries, M);
      break;
    case 2:
      entries[i].Kind = NextKind(entries[i].Kind);
      break;
    case 3:
      entries[i].Mode = static_cast<uint16_t>(M.Word(entries[i].Mode, {manifest::MaxMode}));
      break;
    case 4: {
      TEntry& e = entries[i];
      uint32_t* field[] = {&e.Offset, &e.Size, &e.Adler};
      uint32_t& f = *field[M.Below(3)];
      f = M.Word(f, {e.Offset, e.Size, e.Offset + e.Size, preamble.DataSize});
      break;
    }
    case 5: {
      TEntry e = n > 0 ? entries[i] : TEntry{TKind::File, 0644, "a", 0, 0, 1};
      e.Kind = M.OneIn(3) ? TKind::Folder : M.OneIn(3) ? TKind::Link : TKind::File;
      e.Path = M.OneIn(2) ? SpecialPath(entries, M) : e.Path + static_cast<char>('a' + M.Below(26));
      entries.insert(entries.begin() + M.Below(n + 1), std::move(e));
      break;
    }
    case 6:
      entries.erase(entries.begin() + i);
      break;
    case 7:
      std::swap(entries[i], entries[M.Below(n)]);
      break;
    case 8: {
      // The preamble's 32-bit counts and sizes behind its magic.
      uint8_t* word = out.data() + sizeof manifest::Magic + 4 * M.Below((manifest::PreambleSize - sizeof manifest::Magic) / 4);
      PutLE32(word, M.Word(GetLE32(word), {n, n + 1, preamble.DataSize, preamble.StreamSize}));
      break;
    }
    case 9: {
      // A link's target; an entry of another kind becomes a link.
      TEntry& e = entries[i];
      e.Kind = TKind::Link;
      if (M.OneIn(2))
        M.Bytes(e.Target, 16);
      else
        e.Target = SpecialTarget(e, M);
      break;
    }
    default:
      M.Bytes(Content, 32);
      return;
  }
  try {
    for (const TEntry& e : entries) {
      const TBytes b = EncodeEntry(e);
      out.insert(out.end(), b.begin(), b.end());
    }
  } catch (const manifest::EManifestError&) {
    // An entry grown beyond what a block holds: this mutation is dropped, the block stays.
    return;
  }
  Content = std::move(out);
}

bool DecodeManifest(const std::vector<const TBytes*>& Blocks, manifest::TPreamble& Preamble,
                    std::vector<TEntry>& Entries) {
  try {
    for (size_t i = 0; i < Blocks.size(); ++i)
      manifest::DecodeBlock(Blocks[i]->data(), Blocks[i]->size(), i == 0, Preamble,
                            [&](const TEntry& e) { Entries.push_back(e); });
  } catch (const manifest::EManifestError&) {
    return false;
  }
  return true;
}

std::vector<TBytes> MendManifest(std::vector<TEntry> Entries, TBytes& FileData) {
  TBytes content;
  if (!Inflated(FileData, content)) content = FileData;
  uint64_t at = 0;
  for (TEntry& e : Entries) {
    if (e.Kind != TKind::File) continue;
    e.Offset = static_cast<uint32_t>(at);
    e.Size = static_cast<uint32_t>(std::min<uint64_t>(e.Size, content.size() - at));
    e.Adler = Adler32Of(content.data() + at, e.Size);
    at += e.Size;
  }
  content.resize(at);
  FileData = writer::ZlibCompress(content);
  return manifest::EncodeManifest(Entries, static_cast<uint32_t>(at), static_cast<uint32_t>(FileData.size()));
}

}  // namespace fuzz
