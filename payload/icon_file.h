// Portable: no platform calls.
//
// An icon file (.ico) checked before it goes into a PE image, and the RT_GROUP_ICON directory
// that names its images there; the group read back, for distpack inspect. Formats in
// payload/ico_format.h.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// One image: what its directory entry says, where it lies, and what the image itself says.
struct TIconImage {
  uint8_t Width = 0, Height = 0, ColorCount = 0, Reserved = 0;  // as stored: 0 is 256
  uint16_t Planes = 0, BitCount = 0;
  uint32_t Offset = 0, Size = 0;
  bool Png = false;
  // From the image's own header.
  uint32_t PixelWidth = 0, PixelHeight = 0;
  uint32_t PixelBits = 0;  // a bitmap's bits per pixel; a PNG's bit depth times its channels
};

enum class TIconFault {
  None,
  TooShort,         // shorter than the directory
  NotAnIcon,        // the reserved field is not 0 or the type not 1 (a cursor is type 2)
  NoImages,         // the count is 0
  DirectoryCut,     // the file ends inside the entries
  ImageEmpty,       // an entry's size is 0
  ImageOutside,     // an image runs past the file's end
  ImageInDirectory, // an image begins inside the directory
  PngHeader,        // a PNG whose IHDR chunk is missing or unsound
  BitmapHeader,     // a bitmap whose header is unsound (its size, planes, bits or compression)
  BitmapCut,        // a bitmap shorter than its header, palette, colour bitmap and mask
  SizeMismatch,     // the image's width or height is not the one its entry gives
};

struct TIconRead {
  TIconFault Fault = TIconFault::None;
  uint32_t Count = 0;  // the images the directory counts
  uint32_t Image = 0;  // the image the fault lies in, counted from 0
  // With a fault: the value found and the value the format wants, where there are such.
  uint64_t Found = 0, Wanted = 0;
  std::vector<TIconImage> Images;  // all of them when Fault is None
};

// Reads the directory and checks each image within Size bytes at Data, the way the system
// takes icons: a bitmap with its mask, or a PNG (either width and height up to 256).
TIconRead ReadIconFile(const uint8_t* Data, size_t Size);

// The RT_GROUP_ICON resource for Images, the RT_ICON of image i being FirstId + i.
std::vector<uint8_t> EncodeGroupIcon(const std::vector<TIconImage>& Images, uint16_t FirstId);

// One entry of an RT_GROUP_ICON.
struct TGroupIconEntry {
  uint32_t Width = 0, Height = 0;  // 1 to 256
  uint16_t BitCount = 0;
  uint32_t BytesInRes = 0;
  uint16_t Id = 0;
};
// False when Size bytes at Data are no group directory with all its entries.
bool ReadGroupIcon(const uint8_t* Data, size_t Size, std::vector<TGroupIconEntry>& Entries);
