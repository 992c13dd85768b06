// Mutates the manifest of packed files as its entries: a kind, mode, path, offset, size,
// Adler-32 or link target changed, entries added, dropped, repeated or swapped, the preamble's
// counts and sizes; and mends a manifest so that it agrees with the file data it describes.
#pragma once

#include <vector>

#include "tests/fuzz/mutation.h"
#include "tools/common/manifest.h"

namespace fuzz {

// The manifest target's input: each block's content behind its size as a 16-bit
// little-endian number; the last takes what is left when its size says more.
std::vector<TBytes> UnframeBlocks(const uint8_t* Data, size_t Size);
TBytes FrameBlocks(const std::vector<TBytes>& Blocks);  // each cut to MaxBlockContent

// One block's content; First when it begins with the preamble. Content that does not decode
// goes to the byte mutator.
void MutateManifestBlock(TBytes& Content, bool First, TMutation& M);

// The entries of the manifest blocks, in order, with the preamble; false when they do not
// decode.
bool DecodeManifest(const std::vector<const TBytes*>& Blocks, manifest::TPreamble& Preamble,
                    std::vector<manifest::TEntry>& Entries);

// The blocks of a manifest that agrees with the file-data area FileData, which is made one
// zlib stream of exactly the files' bytes: the bytes FileData inflates to (or its own bytes,
// when it is no stream), each file's behind the one before from the start, cut to what they
// hold, with their Adler-32, and the preamble's counts and sizes. Names, link targets and the
// order stay as they are.
std::vector<TBytes> MendManifest(std::vector<manifest::TEntry> Entries, TBytes& FileData);

}  // namespace fuzz
