// Portable: no platform calls.
//
// The icon file (.ico) and the two resources a PE image carries an icon in, written down once
// for distpack (build and inspect), the tests and the fuzz targets. An icon file is a directory
// (ICONDIR: a reserved zero, the type 1, the count of images) and an entry of 16 bytes per image
// (ICONDIRENTRY: its width, height and colour count, a reserved byte, its planes and bits per
// pixel, its size and its place in the file), then the images: each a device-independent bitmap
// (a BITMAPINFOHEADER, a palette, the colour bitmap and the transparency mask, both bottom-up and
// twice the icon's height counted together) or a PNG file. A width or height byte of 0 is 256.
//
// In a PE image each image is an RT_ICON resource of its own, and an RT_GROUP_ICON holds the
// directory (GRPICONDIR, the same 6 bytes) with entries of 14 bytes (GRPICONDIRENTRY: the
// ICONDIRENTRY's first 12 bytes, then the RT_ICON's number in place of the place in the file).
// Every integer is unsigned little-endian, but a PNG's, which are big-endian.
#pragma once

#include <cstdint>

namespace ico {

constexpr uint32_t DirectorySize = 6;
namespace directory_field {
constexpr uint32_t Reserved = 0;
constexpr uint32_t Type = 2;
constexpr uint32_t Count = 4;
}  // namespace directory_field
constexpr uint16_t TypeIcon = 1;

// ICONDIRENTRY in the file, GRPICONDIRENTRY in the resource: the same up to Id/ImageOffset.
constexpr uint32_t FileEntrySize = 16;
constexpr uint32_t GroupEntrySize = 14;
namespace entry_field {
constexpr uint32_t Width = 0;       // 8 bits
constexpr uint32_t Height = 1;      // 8 bits
constexpr uint32_t ColorCount = 2;  // 8 bits
constexpr uint32_t Reserved = 3;    // 8 bits
constexpr uint32_t Planes = 4;      // 16 bits
constexpr uint32_t BitCount = 6;    // 16 bits
constexpr uint32_t BytesInRes = 8;
constexpr uint32_t ImageOffset = 12;  // in the file
constexpr uint32_t Id = 12;           // in the group: 16 bits
}  // namespace entry_field
// What a width or height byte of 0 stands for, and the largest icon there is.
constexpr uint32_t LargestSide = 256;

// ---- An image as a device-independent bitmap: BITMAPINFOHEADER first.
constexpr uint32_t BitmapInfoHeaderSize = 40;
namespace bitmap_field {
constexpr uint32_t Size = 0;
constexpr uint32_t Width = 4;         // signed 32 bits
constexpr uint32_t Height = 8;        // signed 32 bits: the colour bitmap's and the mask's together
constexpr uint32_t Planes = 12;       // 16 bits
constexpr uint32_t BitCount = 14;     // 16 bits
constexpr uint32_t Compression = 16;
constexpr uint32_t ClrUsed = 32;
}  // namespace bitmap_field
constexpr uint32_t BitmapRgb = 0;        // BI_RGB
constexpr uint32_t BitmapBitFields = 3;  // BI_BITFIELDS: three 32-bit masks behind a 40-byte header
constexpr uint32_t BitFieldsSize = 12;
constexpr uint32_t PaletteEntrySize = 4;  // RGBQUAD
// Every row of a bitmap, the mask's too, fills whole 32-bit words.
constexpr uint32_t RowAlignmentBits = 32;

// ---- An image as a PNG file: its signature, then the IHDR chunk (its length, 13, its type,
// then the width and height, the bit depth and the colour type).
constexpr uint8_t PngSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
constexpr uint32_t PngHeaderChunkAt = 8;
constexpr uint32_t PngHeaderLength = 13;
constexpr uint8_t PngHeaderType[4] = {'I', 'H', 'D', 'R'};
namespace png_field {  // from the chunk's start
constexpr uint32_t Length = 0;
constexpr uint32_t Type = 4;
constexpr uint32_t Width = 8;
constexpr uint32_t Height = 12;
constexpr uint32_t BitDepth = 16;
constexpr uint32_t ColorType = 17;
}  // namespace png_field
// The least an icon's PNG image holds: its signature and the whole IHDR chunk, its CRC too.
constexpr uint32_t PngLeastSize = PngHeaderChunkAt + 8 + PngHeaderLength + 4;

}  // namespace ico
