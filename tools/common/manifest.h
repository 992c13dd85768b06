// The file list that `distpack build --files` writes and `demo-setup` installs from: data
// blocks behind the setup header, naming every folder, file and symbolic link of the packed
// tree, and where each file's bytes lie in the file data, which the file-data area holds as one
// zlib stream. tools/demo-setup/FORMAT.md describes it.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "payload/format.h"

namespace manifest {

using TBytes = std::vector<uint8_t>;

// The magic is the format's version too: "DSM1" was the list of files stored as they are, with
// no links, which this reader does not take.
constexpr uint8_t Magic[4] = {'D', 'S', 'M', '2'};
constexpr uint32_t PreambleSize = 20;  // Magic, BlockCount, EntryCount, DataSize, StreamSize
constexpr uint32_t MaxPathLength = 4095;
constexpr uint32_t MaxNameLength = 255;
// A link's target, as the system reads it back: at most PATH_MAX less its NUL.
constexpr uint32_t MaxTargetLength = 4095;
constexpr uint16_t MaxMode = 0777;

enum class TKind : uint8_t { Folder = 'D', File = 'F', Link = 'L' };

struct TEntry {
  TKind Kind = TKind::File;
  uint16_t Mode = 0644;  // a link's own bits are kept as found, and never applied
  std::string Path;  // relative, components joined by '/'
  // Files only: where the bytes lie in the inflated file data, counted from its start.
  uint32_t Offset = 0;
  uint32_t Size = 0;
  uint32_t Adler = 1;
  // Links only: the target's text as the link holds it.
  std::string Target = {};
};

struct TPreamble {
  uint32_t BlockCount = 0;  // manifest blocks, this one included
  uint32_t EntryCount = 0;
  uint32_t DataSize = 0;    // bytes the files take once inflated, their sizes' sum
  uint32_t StreamSize = 0;  // bytes of the file-data area: the zlib stream that holds them
};

// A fault in a manifest; the message names the entry and what is wrong with it.
class EManifestError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The size one entry takes in a block.
uint32_t EncodedSize(const TEntry& Entry);

// The contents of the manifest blocks for the entries, in their order, each at most the
// MaxBlockContent bytes a data block holds; the first begins with the preamble. Nothing is
// checked here (tests encode faulty lists on purpose) except that each entry fits a block;
// throws EManifestError.
std::vector<TBytes> EncodeManifest(const std::vector<TEntry>& Entries, uint32_t DataSize, uint32_t StreamSize);

// Where the blocks of a manifest end, entry by entry: an entry goes into the block before it
// when it fits there, else it begins the next one. EncodeManifest and TManifestEncoder lay their
// blocks out by it.
class TBlockLayout {
 public:
  // True when Entry begins a new block. Throws EManifestError for an entry that fits no block.
  bool Add(const TEntry& Entry);
  uint32_t Blocks() const { return Count; }

 private:
  uint64_t Fill = PreambleSize;  // bytes of the last block so far
  uint32_t Count = 1;
};

// The manifest written one entry at a time, for a list too long to hold whole: a first pass
// over the entries with a TBlockLayout gives the count of blocks the preamble names, a second
// one here gives each block as soon as the next entry no longer fits it. The blocks are those
// EncodeManifest makes of the same entries.
class TManifestEncoder {
 public:
  TManifestEncoder(uint32_t BlockCount, uint32_t EntryCount, uint32_t DataSize, uint32_t StreamSize);
  // The block that is full when Entry begins the next one; empty otherwise. Throws
  // EManifestError as TBlockLayout does.
  TBytes Add(const TEntry& Entry);
  // The last block.
  TBytes Finish();

 private:
  TBlockLayout Layout;
  TBytes Block;
};

// True when a block's content begins with the manifest's preamble.
bool IsManifestBlock(const uint8_t* Content, size_t Size);

// Decodes one block's content. The first block (First = true) begins with the preamble,
// which is stored into Preamble. Calls OnEntry for each entry in order. Throws
// EManifestError for content that does not decode (an entry cut off, an unknown kind).
template <class F>
void DecodeBlock(const uint8_t* Content, size_t Size, bool First, TPreamble& Preamble, F&& OnEntry);

namespace detail {
// Decodes the entry at P (Left bytes); returns the bytes it took. Throws EManifestError.
size_t DecodeEntry(const uint8_t* P, size_t Left, TEntry& Entry);
void DecodePreamble(const uint8_t* P, size_t Size, TPreamble& Preamble);
}  // namespace detail

template <class F>
void DecodeBlock(const uint8_t* Content, size_t Size, bool First, TPreamble& Preamble, F&& OnEntry) {
  size_t at = 0;
  if (First) {
    detail::DecodePreamble(Content, Size, Preamble);
    at = PreambleSize;
  }
  while (at < Size) {
    TEntry entry;
    at += detail::DecodeEntry(Content + at, Size - at, entry);
    OnEntry(entry);
  }
}

}  // namespace manifest
