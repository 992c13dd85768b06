// Icon files read and checked before they go into a Windows stub, and the group directory that
// names their images there, over icons made by hand (tests/payload/resource_fixtures.h).
#include <gtest/gtest.h>

#include "payload/format.h"
#include "payload/icon_file.h"
#include "tests/payload/resource_fixtures.h"

namespace {

using namespace resource_fixtures;

TIconRead Read(const TBytes& file) { return ReadIconFile(file.data(), file.size()); }

TEST(IconFile, BitmapsAndPngsAsTheSystemTakesThem) {
  const TBytes file = IconFile({{16, 16, 32, BitmapImage(16, 16, 32)},
                                {32, 32, 4, BitmapImage(32, 32, 4)},
                                {48, 48, 1, BitmapImage(48, 48, 1)},
                                {0, 0, 32, PngImage(256, 256)},
                                {24, 24, 0, PngImage(24, 24, 16, 2)}});
  const TIconRead r = Read(file);
  ASSERT_EQ(r.Fault, TIconFault::None);
  ASSERT_EQ(r.Images.size(), 5u);
  struct TWant {
    uint32_t Width, Height, Bits;
    bool Png;
  } want[] = {{16, 16, 32, false}, {32, 32, 4, false}, {48, 48, 1, false}, {256, 256, 32, true}, {24, 24, 48, true}};
  uint32_t at = 6 + 5 * 16;
  for (size_t i = 0; i < 5; ++i) {
    SCOPED_TRACE(i);
    const TIconImage& image = r.Images[i];
    EXPECT_EQ(image.PixelWidth, want[i].Width);
    EXPECT_EQ(image.PixelHeight, want[i].Height);
    EXPECT_EQ(image.PixelBits, want[i].Bits);
    EXPECT_EQ(image.Png, want[i].Png);
    EXPECT_EQ(image.Offset, at);
    at += image.Size;
  }
  EXPECT_EQ(at, file.size());

  // The group: the same 6 bytes, then 14 per image, the place replaced by the RT_ICON's number.
  const TBytes group = EncodeGroupIcon(r.Images, 1);
  ASSERT_EQ(group.size(), 6u + 5 * 14);
  EXPECT_TRUE(std::equal(group.begin(), group.begin() + 6, file.begin()));
  for (size_t i = 0; i < 5; ++i) {
    SCOPED_TRACE(i);
    EXPECT_TRUE(std::equal(group.begin() + 6 + 14 * i, group.begin() + 6 + 14 * i + 12, file.begin() + 6 + 16 * i));
    EXPECT_EQ(GetLE16(group.data() + 6 + 14 * i + 12), i + 1);
  }
  std::vector<TGroupIconEntry> entries;
  ASSERT_TRUE(ReadGroupIcon(group.data(), group.size(), entries));
  ASSERT_EQ(entries.size(), 5u);
  EXPECT_EQ(entries[3].Width, 256u);
  EXPECT_EQ(entries[3].Id, 4);
  EXPECT_EQ(entries[1].BitCount, 4);
  EXPECT_EQ(entries[2].BytesInRes, r.Images[2].Size);
  EXPECT_FALSE(ReadGroupIcon(group.data(), group.size() - 1, entries));
}

TEST(IconFile, AMalformedIconIsRefusedWithTheImageAndTheFault) {
  using F = TIconFault;
  const TBytes sound = IconFile({{16, 16, 32, BitmapImage(16, 16, 32)}, {32, 32, 32, BitmapImage(32, 32, 32)}});
  auto with16 = [](TBytes b, size_t at, uint16_t v) {
    PutLE16(b.data() + at, v);
    return b;
  };
  auto with32 = [](TBytes b, size_t at, uint32_t v) {
    PutLE32(b.data() + at, v);
    return b;
  };
  auto cut = [](TBytes b, size_t size) {
    b.resize(size);
    return b;
  };
  // The second image's entry at 22, its bitmap header at 6 + 32 + the first image's size.
  const size_t second = 38 + BitmapImage(16, 16, 32).size();
  TBytes shortMask = BitmapImage(16, 16, 32);
  shortMask.pop_back();
  struct TCase {
    const char* Name;
    TBytes File;
    TIconFault Fault;
    uint32_t Image;
  } cases[] = {
      {"5 bytes", cut(sound, 5), F::TooShort, 0},
      {"a cursor", with16(sound, 2, 2), F::NotAnIcon, 0},
      {"the reserved field set", with16(sound, 0, 1), F::NotAnIcon, 0},
      {"no images", with16(sound, 4, 0), F::NoImages, 0},
      {"more entries than the file holds", with16(sound, 4, 0xffff), F::DirectoryCut, 0},
      {"an empty image", with32(sound, 22 + 8, 0), F::ImageEmpty, 1},
      {"an image beyond the file", with32(sound, 22 + 12, 0x10000), F::ImageOutside, 1},
      {"an image running past the end", cut(sound, sound.size() - 1), F::ImageOutside, 1},
      {"an image inside the directory", with32(sound, 6 + 12, 20), F::ImageInDirectory, 0},
      {"a bitmap of 2 planes", with16(sound, second + 12, 2), F::BitmapHeader, 1},
      {"a bitmap of 7 bits", with16(sound, second + 14, 7), F::BitmapHeader, 1},
      {"a compressed bitmap", with32(sound, second + 16, 1), F::BitmapHeader, 1},
      {"a bitmap header larger than the image", with32(sound, second, 0x10000), F::BitmapHeader, 1},
      {"a bitmap of odd height", with32(sound, second + 8, 63), F::BitmapHeader, 1},
      {"a bitmap without its whole mask", IconFile({{16, 16, 32, shortMask}}), F::BitmapCut, 0},
      {"a palette of 17 colours for 4 bits", IconFile({{16, 16, 4, with32(BitmapImage(16, 16, 4), 32, 17)}}), F::BitmapHeader, 0},
      {"a bitmap narrower than its entry", with32(sound, second + 4, 31), F::SizeMismatch, 1},
      {"a bitmap whose height is its entry's once", with32(sound, second + 8, 32), F::SizeMismatch, 1},
      {"a PNG of 255 pixels for 0 (256)", IconFile({{0, 0, 32, PngImage(255, 256)}}), F::SizeMismatch, 0},
      {"a PNG of 512 pixels", IconFile({{0, 0, 32, PngImage(512, 512)}}), F::SizeMismatch, 0},
      {"a PNG without IHDR first", IconFile({{16, 16, 32, with32(PngImage(16, 16), 12, 0x49444154)}}), F::PngHeader, 0},
      {"a PNG of colour type 5", IconFile({{16, 16, 32, PngImage(16, 16, 8, 5)}}), F::PngHeader, 0},
      {"a PNG of depth 4 in RGB", IconFile({{16, 16, 32, PngImage(16, 16, 4, 2)}}), F::PngHeader, 0},
      {"a PNG cut inside IHDR", IconFile({{16, 16, 32, cut(PngImage(16, 16), 20)}}), F::PngHeader, 0},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    const TIconRead r = Read(c.File);
    EXPECT_EQ(r.Fault, c.Fault);
    EXPECT_EQ(r.Image, c.Image);
  }
}

}  // namespace
