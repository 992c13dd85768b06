// The stub's CRC-32 without tables gives zlib's results, which the archive's crc32 computes.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "stub_runtime/crc32.h"
#include "zlib.h"

namespace {

std::vector<uint8_t> Bytes(size_t size) {
  std::vector<uint8_t> bytes(size);
  uint32_t x = 0x12345678;
  for (uint8_t& b : bytes) {
    x = x * 1103515245u + 12345u;
    b = static_cast<uint8_t>(x >> 23);
  }
  return bytes;
}

uint32_t Zlib(uint32_t crc, const std::vector<uint8_t>& data, size_t from, size_t size) {
  return static_cast<uint32_t>(crc32(crc, data.data() + from, static_cast<uInt>(size)));
}

TEST(StubCrc32, GivesZlibsValueWholeAndInPieces) {
  const std::string check = "123456789";
  EXPECT_EQ(Crc32Update(0, reinterpret_cast<const uint8_t*>(check.data()), check.size()), 0xCBF43926u);

  const std::vector<uint8_t> data = Bytes(100000);
  struct Row {
    size_t Size;
    size_t Piece;  // the bytes are taken this many at a time
  } rows[] = {{0, 1}, {1, 1}, {3, 1}, {4096, 4096}, {100000, 100000}, {100000, 7}, {100000, 32000}};
  for (const Row& r : rows) {
    uint32_t ours = 0, zlibs = 0;
    for (size_t at = 0; at < r.Size; at += r.Piece) {
      size_t n = std::min(r.Piece, r.Size - at);
      ours = Crc32Update(ours, data.data() + at, n);
      zlibs = Zlib(zlibs, data, at, n);
    }
    EXPECT_EQ(ours, zlibs) << r.Size << " bytes, " << r.Piece << " at a time";
  }
  // Going on from any value, not only from one of its own.
  EXPECT_EQ(Crc32Update(0xDEADBEEF, data.data(), 1000), Zlib(0xDEADBEEF, data, 0, 1000));
}

}  // namespace
