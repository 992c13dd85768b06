// Small PE images made by hand for the tests of signed distribution files: every field at the
// offset the PE format gives it, written here as a number, so that a wrong constant in the
// reader shows; and a stand-in for a signing tool.
#pragma once

#include <cstdint>
#include <optional>

#include "payload/format.h"
#include "writer/dist_writer.h"

namespace pe_fixtures {

using writer::TBytes;

// Where the fields stand in the images below: "MZ" at 0, e_lfanew (0x40) at 0x3c, "PE\0\0" at
// 0x40, SizeOfOptionalHeader at 0x54, the optional header from 0x58 with its magic first.
constexpr size_t kSizeOfOptionalHeader = 0x54, kMagic = 0x58;
struct TLayout {
  const char* Name;
  uint16_t Magic;
  uint16_t OptionalSize;
  size_t Count;      // NumberOfRvaAndSizes
  size_t Directory;  // directory 4: its file offset, then its size
};
constexpr TLayout kPe32 = {"PE32", 0x10b, 0xe0, 0xb4, 0xd8};
constexpr TLayout kPe32Plus = {"PE32+", 0x20b, 0xf0, 0xc4, 0xe8};

// The headers of an image with 16 data directories, all empty, and nothing else (0x58 + the
// optional header's size bytes).
inline TBytes Headers(const TLayout& l) {
  TBytes b(kMagic + l.OptionalSize, 0);
  b[0] = 'M';
  b[1] = 'Z';
  PutLE32(b.data() + 0x3c, 0x40);
  b[0x40] = 'P';
  b[0x41] = 'E';
  PutLE16(b.data() + kSizeOfOptionalHeader, l.OptionalSize);
  PutLE16(b.data() + kMagic, l.Magic);
  PutLE32(b.data() + l.Count, 16);
  return b;
}

inline TBytes WithDirectory(TBytes b, const TLayout& l, uint32_t offset, uint32_t size) {
  PutLE32(b.data() + l.Directory, offset);
  PutLE32(b.data() + l.Directory + 4, size);
  return b;
}

// One WIN_CERTIFICATE: dwLength 16, revision 2.0, PKCS#7 SignedData, 8 bytes of content.
inline const TBytes kCertificate = {0x10, 0, 0, 0, 0x00, 0x02, 0x02, 0x00, 0x30, 0x82, 1, 2, 3, 4, 5, 6};

// What a signing tool does to a file whose headers have layout l: zero bytes up to the 8-byte
// boundary (or the padding given), the certificate table behind them, named in directory 4.
inline TBytes SignLikeATool(TBytes file, const TLayout& l, std::optional<TBytes> padding = std::nullopt,
                            const TBytes& certificates = kCertificate) {
  const TBytes pad = padding ? *padding : TBytes((8 - file.size() % 8) % 8, 0);
  file.insert(file.end(), pad.begin(), pad.end());
  const uint32_t at = static_cast<uint32_t>(file.size());
  file.insert(file.end(), certificates.begin(), certificates.end());
  return WithDirectory(file, l, at, static_cast<uint32_t>(certificates.size()));
}

}  // namespace pe_fixtures
