// Small PE images with sections and resources, and icon files, made by hand for the tests of
// the resource reader, the resource section's rebuild and the icon reader: every field at the
// offset its format gives it, written here as a number, so that a wrong constant in the code
// under test shows.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "payload/format.h"

namespace resource_fixtures {

using TBytes = std::vector<uint8_t>;

// Where the fields of TinyImage stand: the COFF header at 0x44 (NumberOfSections at 0x46,
// PointerToSymbolTable at 0x4c), the PE32+ optional header at 0x58 (SizeOfInitializedData 0x60,
// SectionAlignment 0x78, FileAlignment 0x7c, SizeOfImage 0x90, CheckSum 0x98), data directory k
// at 0xc8 + 8k, the section headers from 0x148, 40 bytes each (VirtualSize +8, VirtualAddress
// +12, SizeOfRawData +16, PointerToRawData +20).
constexpr size_t kSymbolTable = 0x4c, kInitialisedData = 0x60, kFileAlignment = 0x7c, kSizeOfImage = 0x90,
                 kCheckSum = 0x98;
constexpr size_t Directory(size_t k) { return 0xc8 + 8 * k; }
constexpr size_t Section(size_t i) { return 0x148 + 40 * i; }

struct TImageParts {
  TBytes Resources;  // the resource section's bytes, laid out for RVA 0x2000
  bool Relocations = true;
  // The page (an RVA) and offsets of the DIR64 relocations; an ABSOLUTE entry pads the block.
  uint32_t RelocatedPage = 0x1000;
  std::vector<uint16_t> RelocatedOffsets = {0x10, 0x28};
  // A section of this name behind the last one (.rsrc or .reloc): 0x200 bytes of data.
  std::string Behind;
  // Sections between .text and .rsrc, each its name and its bytes; .rsrc moves on by 0x1000 in
  // memory for each.
  std::vector<std::pair<std::string, TBytes>> Before;
  uint16_t Machine = 0x8664;
};

inline TImageParts Parts(TBytes resources) {
  TImageParts p;
  p.Resources = std::move(resources);
  return p;
}

inline uint32_t Up(uint32_t v, uint32_t a) { return (v + a - 1) / a * a; }

// A PE32+ image: headers of 0x200 bytes; .text at 0x1000 (0x200 bytes at 0x200 in the file,
// 0x180 its own); .rsrc at 0x2000 (at 0x400); then .reloc with one block of relocations, the
// section Behind, both, or neither, each on the next 0x1000 in memory and 0x200 in the file.
// The checksum is left 0.
inline TBytes TinyImage(const TImageParts& parts) {
  struct TPart {
    const char* Name;
    TBytes Data;
    uint32_t Flags;
  };
  std::vector<TPart> sections = {{".text", TBytes(0x180, 0xc3), 0x60000020}};
  for (const auto& [name, data] : parts.Before) sections.push_back({name.c_str(), data, 0x40000040});
  sections.push_back({".rsrc", parts.Resources, 0x40000040});
  if (parts.Relocations) {
    TBytes block(8, 0);
    PutLE32(block.data(), parts.RelocatedPage);
    for (uint16_t offset : parts.RelocatedOffsets) AppendLE16(block, static_cast<uint16_t>(0xA000 | offset));
    if (block.size() % 4 != 0) AppendLE16(block, 0);  // ABSOLUTE: padding
    PutLE32(block.data() + 4, static_cast<uint32_t>(block.size()));
    sections.push_back({".reloc", block, 0x42000040});
  }
  if (!parts.Behind.empty()) sections.push_back({parts.Behind.c_str(), TBytes(0x200, 0x5a), 0x40000040});

  TBytes b(0x200, 0);
  b[0] = 'M', b[1] = 'Z';
  PutLE32(b.data() + 0x3c, 0x40);
  b[0x40] = 'P', b[0x41] = 'E';
  PutLE16(b.data() + 0x44, parts.Machine);
  PutLE16(b.data() + 0x46, static_cast<uint16_t>(sections.size()));
  PutLE16(b.data() + 0x54, 0xf0);
  PutLE16(b.data() + 0x56, 0x22);
  PutLE16(b.data() + 0x58, 0x20b);
  PutLE32(b.data() + 0x78, 0x1000);
  PutLE32(b.data() + kFileAlignment, 0x200);
  PutLE32(b.data() + 0x94, 0x200);  // SizeOfHeaders
  PutLE16(b.data() + 0x9c, 2);      // Subsystem: GUI
  PutLE32(b.data() + 0xc4, 16);     // NumberOfRvaAndSizes
  uint32_t rva = 0x1000, initialised = 0;
  for (size_t i = 0; i < sections.size(); ++i) {
    const TPart& s = sections[i];
    uint8_t* h = b.data() + Section(i);
    std::memcpy(h, s.Name, std::strlen(s.Name));
    const uint32_t size = static_cast<uint32_t>(s.Data.size()), raw = Up(size, 0x200);
    PutLE32(h + 8, size);
    PutLE32(h + 12, rva);
    PutLE32(h + 16, raw);
    PutLE32(h + 20, static_cast<uint32_t>(b.size()));
    PutLE32(h + 36, s.Flags);
    if (s.Flags & 0x40) initialised += raw;
    if (std::string(s.Name) == ".rsrc") PutLE32(b.data() + Directory(2), rva), PutLE32(b.data() + Directory(2) + 4, size);
    if (std::string(s.Name) == ".reloc") PutLE32(b.data() + Directory(5), rva), PutLE32(b.data() + Directory(5) + 4, size);
    b.insert(b.end(), s.Data.begin(), s.Data.end());
    b.resize(b.size() + (raw - size), 0);
    rva += Up(size, 0x1000);
  }
  PutLE32(b.data() + kInitialisedData, initialised);
  PutLE32(b.data() + kSizeOfImage, rva);
  return b;
}
inline TBytes TinyImage(TBytes resources) { return TinyImage(Parts(std::move(resources))); }

// A resource section for RVA Rva (0x2000) with one resource: RT_MANIFEST (24), number 1,
// language 0x409, its 5 bytes "<xml>" at Rva + 0x60. The root's directory at 0, the name's at
// 0x18, the language's at 0x30, the data entry at 0x48.
inline TBytes ManifestTree(uint32_t rva = 0x2000) {
  TBytes t(0x68, 0);
  PutLE16(t.data() + 14, 1);  // the root: one entry by number
  PutLE32(t.data() + 16, 24);
  PutLE32(t.data() + 20, 0x80000018);
  PutLE16(t.data() + 0x18 + 14, 1);
  PutLE32(t.data() + 0x18 + 16, 1);
  PutLE32(t.data() + 0x18 + 20, 0x80000030);
  PutLE16(t.data() + 0x30 + 14, 1);
  PutLE32(t.data() + 0x30 + 16, 0x409);
  PutLE32(t.data() + 0x30 + 20, 0x48);  // a data entry: the top bit clear
  PutLE32(t.data() + 0x48, rva + 0x60);
  PutLE32(t.data() + 0x48 + 4, 5);
  std::memcpy(t.data() + 0x60, "<xml>", 5);
  return t;
}

// An icon's image as a bitmap: BITMAPINFOHEADER (40 bytes: its size, the width, twice the
// height, 1 plane, the bits, no compression), the palette for up to 8 bits, the colour rows and
// the mask's, each row filling 32-bit words.
inline TBytes BitmapImage(uint32_t width, uint32_t height, uint16_t bits) {
  const uint32_t palette = bits <= 8 ? 4u << bits : 0;
  const uint32_t colour = (width * bits + 31) / 32 * 4 * height, mask = (width + 31) / 32 * 4 * height;
  TBytes b(40 + palette + colour + mask, 0x77);
  std::fill(b.begin(), b.begin() + 40, 0);
  PutLE32(b.data(), 40);
  PutLE32(b.data() + 4, width);
  PutLE32(b.data() + 8, 2 * height);
  PutLE16(b.data() + 12, 1);
  PutLE16(b.data() + 14, bits);
  return b;
}

// The start of a PNG file as far as the IHDR chunk and its CRC (not checked by the reader):
// the signature, the chunk's length 13, "IHDR", the width and height big-endian, the depth and
// the colour type; then `more` bytes.
inline TBytes PngImage(uint32_t width, uint32_t height, uint8_t depth = 8, uint8_t colour = 6, size_t more = 16) {
  TBytes b = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n', 0, 0, 0, 13, 'I', 'H', 'D', 'R'};
  for (uint32_t v : {width, height})
    for (int shift = 24; shift >= 0; shift -= 8) b.push_back(static_cast<uint8_t>(v >> shift));
  b.insert(b.end(), {depth, colour, 0, 0, 0, 0xde, 0xad, 0xbe, 0xef});
  b.resize(b.size() + more, 0x42);
  return b;
}

struct TIconPart {
  uint8_t Width, Height;  // as the entry gives them: 0 is 256
  uint16_t BitCount;
  TBytes Image;
};

// An icon file: the directory (0, 1, the count), an entry of 16 bytes per image (the width,
// height, 0 colours, 0, 1 plane, the bits, the size, the place), the images back to back.
inline TBytes IconFile(const std::vector<TIconPart>& parts) {
  TBytes b(6 + 16 * parts.size(), 0);
  PutLE16(b.data() + 2, 1);
  PutLE16(b.data() + 4, static_cast<uint16_t>(parts.size()));
  for (size_t i = 0; i < parts.size(); ++i) {
    uint8_t* e = b.data() + 6 + 16 * i;
    e[0] = parts[i].Width;
    e[1] = parts[i].Height;
    PutLE16(e + 4, 1);
    PutLE16(e + 6, parts[i].BitCount);
    PutLE32(e + 8, static_cast<uint32_t>(parts[i].Image.size()));
    PutLE32(e + 12, static_cast<uint32_t>(b.size()));
    b.insert(b.end(), parts[i].Image.begin(), parts[i].Image.end());
  }
  return b;
}

}  // namespace resource_fixtures
