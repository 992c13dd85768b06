// Portable: no platform calls.
#include "payload/icon_file.h"

#include <cstring>

#include "payload/format.h"
#include "payload/ico_format.h"

namespace {

uint32_t Side(uint8_t Stored) { return Stored == 0 ? ico::LargestSide : Stored; }

uint32_t GetBE32(const uint8_t* P) {
  return uint32_t{P[0]} << 24 | uint32_t{P[1]} << 16 | uint32_t{P[2]} << 8 | uint32_t{P[3]};
}

// The bits per pixel of a PNG's colour type and bit depth, 0 for a pair the format has not.
uint32_t PngBits(uint8_t ColorType, uint8_t Depth) {
  auto oneOf = [Depth](std::initializer_list<uint8_t> depths) {
    for (uint8_t d : depths)
      if (d == Depth) return true;
    return false;
  };
  switch (ColorType) {
    case 0: return oneOf({1, 2, 4, 8, 16}) ? Depth : 0;  // grey
    case 2: return oneOf({8, 16}) ? 3u * Depth : 0;      // RGB
    case 3: return oneOf({1, 2, 4, 8}) ? Depth : 0;      // palette
    case 4: return oneOf({8, 16}) ? 2u * Depth : 0;      // grey and alpha
    case 6: return oneOf({8, 16}) ? 4u * Depth : 0;      // RGB and alpha
    default: return 0;
  }
}

// Bytes of a bottom-up bitmap of Width x Height pixels at Bits each.
uint64_t BitmapBytes(uint64_t Width, uint64_t Height, uint64_t Bits) {
  const uint64_t rowBits = (Width * Bits + ico::RowAlignmentBits - 1) / ico::RowAlignmentBits * ico::RowAlignmentBits;
  return rowBits / 8 * Height;
}

// The image's own header checked, and what it says put into Image; None when it holds up.
TIconRead CheckImage(const uint8_t* p, TIconImage& image) {
  TIconRead r;
  auto fail = [&r](TIconFault fault, uint64_t found, uint64_t wanted) {
    r.Fault = fault;
    r.Found = found;
    r.Wanted = wanted;
    return r;
  };
  const uint32_t size = image.Size;
  if (size >= sizeof ico::PngSignature && std::memcmp(p, ico::PngSignature, sizeof ico::PngSignature) == 0) {
    image.Png = true;
    if (size < ico::PngLeastSize) return fail(TIconFault::PngHeader, size, ico::PngLeastSize);
    const uint8_t* chunk = p + ico::PngHeaderChunkAt;
    namespace f = ico::png_field;
    if (GetBE32(chunk + f::Length) != ico::PngHeaderLength ||
        std::memcmp(chunk + f::Type, ico::PngHeaderType, sizeof ico::PngHeaderType) != 0)
      return fail(TIconFault::PngHeader, 0, 0);
    image.PixelWidth = GetBE32(chunk + f::Width);
    image.PixelHeight = GetBE32(chunk + f::Height);
    image.PixelBits = PngBits(chunk[f::ColorType], chunk[f::BitDepth]);
    if (image.PixelBits == 0) return fail(TIconFault::PngHeader, chunk[f::ColorType], 0);
  } else {
    namespace f = ico::bitmap_field;
    if (size < ico::BitmapInfoHeaderSize) return fail(TIconFault::BitmapCut, size, ico::BitmapInfoHeaderSize);
    const uint32_t headerSize = GetLE32(p + f::Size);
    if (headerSize < ico::BitmapInfoHeaderSize || headerSize > size) return fail(TIconFault::BitmapHeader, headerSize, ico::BitmapInfoHeaderSize);
    const int32_t width = static_cast<int32_t>(GetLE32(p + f::Width));
    const int32_t height = static_cast<int32_t>(GetLE32(p + f::Height));
    const uint16_t planes = GetLE16(p + f::Planes);
    const uint16_t bits = GetLE16(p + f::BitCount);
    const uint32_t compression = GetLE32(p + f::Compression);
    const uint32_t used = GetLE32(p + f::ClrUsed);
    if (planes != 1) return fail(TIconFault::BitmapHeader, planes, 1);
    if (bits != 1 && bits != 4 && bits != 8 && bits != 16 && bits != 24 && bits != 32)
      return fail(TIconFault::BitmapHeader, bits, 0);
    if (compression != ico::BitmapRgb && !(compression == ico::BitmapBitFields && (bits == 16 || bits == 32)))
      return fail(TIconFault::BitmapHeader, compression, ico::BitmapRgb);
    // The colour bitmap and the mask, one above the other: an even, positive height.
    if (width <= 0 || height <= 0 || height % 2 != 0) return fail(TIconFault::BitmapHeader, static_cast<uint32_t>(height), 0);
    image.PixelWidth = static_cast<uint32_t>(width);
    image.PixelHeight = static_cast<uint32_t>(height) / 2;
    image.PixelBits = bits;
    uint64_t palette = 0;
    if (bits <= 8) {
      const uint64_t most = uint64_t{1} << bits;
      if (used > most) return fail(TIconFault::BitmapHeader, used, most);
      palette = (used == 0 ? most : used) * ico::PaletteEntrySize;
    }
    const uint64_t masks = compression == ico::BitmapBitFields && headerSize == ico::BitmapInfoHeaderSize ? ico::BitFieldsSize : 0;
    const uint64_t need = headerSize + masks + palette + BitmapBytes(image.PixelWidth, image.PixelHeight, bits) +
                          BitmapBytes(image.PixelWidth, image.PixelHeight, 1);
    if (need > size) return fail(TIconFault::BitmapCut, size, need);
  }
  if (image.PixelWidth != Side(image.Width)) return fail(TIconFault::SizeMismatch, image.PixelWidth, Side(image.Width));
  if (image.PixelHeight != Side(image.Height)) return fail(TIconFault::SizeMismatch, image.PixelHeight, Side(image.Height));
  return r;
}

}  // namespace

TIconRead ReadIconFile(const uint8_t* Data, size_t Size) {
  TIconRead r;
  auto fail = [&r](TIconFault fault, uint32_t image, uint64_t found, uint64_t wanted) {
    r.Fault = fault;
    r.Image = image;
    r.Found = found;
    r.Wanted = wanted;
    return r;
  };
  namespace d = ico::directory_field;
  if (Size < ico::DirectorySize) return fail(TIconFault::TooShort, 0, Size, ico::DirectorySize);
  if (GetLE16(Data + d::Reserved) != 0) return fail(TIconFault::NotAnIcon, 0, GetLE16(Data + d::Reserved), 0);
  if (GetLE16(Data + d::Type) != ico::TypeIcon) return fail(TIconFault::NotAnIcon, 0, GetLE16(Data + d::Type), ico::TypeIcon);
  const uint32_t count = GetLE16(Data + d::Count);
  r.Count = count;
  if (count == 0) return fail(TIconFault::NoImages, 0, 0, 1);
  const uint64_t directoryEnd = ico::DirectorySize + uint64_t{count} * ico::FileEntrySize;
  if (directoryEnd > Size) return fail(TIconFault::DirectoryCut, 0, Size, directoryEnd);
  r.Images.reserve(count);
  for (uint32_t i = 0; i < count; ++i) {
    const uint8_t* e = Data + ico::DirectorySize + i * ico::FileEntrySize;
    namespace f = ico::entry_field;
    TIconImage image;
    image.Width = e[f::Width];
    image.Height = e[f::Height];
    image.ColorCount = e[f::ColorCount];
    image.Reserved = e[f::Reserved];
    image.Planes = GetLE16(e + f::Planes);
    image.BitCount = GetLE16(e + f::BitCount);
    image.Size = GetLE32(e + f::BytesInRes);
    image.Offset = GetLE32(e + f::ImageOffset);
    if (image.Size == 0) return fail(TIconFault::ImageEmpty, i, 0, 0);
    if (image.Offset < directoryEnd) return fail(TIconFault::ImageInDirectory, i, image.Offset, directoryEnd);
    if (uint64_t{image.Offset} + image.Size > Size) return fail(TIconFault::ImageOutside, i, uint64_t{image.Offset} + image.Size, Size);
    TIconRead checked = CheckImage(Data + image.Offset, image);
    if (checked.Fault != TIconFault::None) return fail(checked.Fault, i, checked.Found, checked.Wanted);
    r.Images.push_back(image);
  }
  return r;
}

std::vector<uint8_t> EncodeGroupIcon(const std::vector<TIconImage>& Images, uint16_t FirstId) {
  std::vector<uint8_t> out(ico::DirectorySize + Images.size() * ico::GroupEntrySize, 0);
  namespace d = ico::directory_field;
  PutLE16(out.data() + d::Type, ico::TypeIcon);
  PutLE16(out.data() + d::Count, static_cast<uint16_t>(Images.size()));
  for (size_t i = 0; i < Images.size(); ++i) {
    const TIconImage& image = Images[i];
    uint8_t* e = out.data() + ico::DirectorySize + i * ico::GroupEntrySize;
    namespace f = ico::entry_field;
    e[f::Width] = image.Width;
    e[f::Height] = image.Height;
    e[f::ColorCount] = image.ColorCount;
    e[f::Reserved] = image.Reserved;
    PutLE16(e + f::Planes, image.Planes);
    PutLE16(e + f::BitCount, image.BitCount);
    PutLE32(e + f::BytesInRes, image.Size);
    PutLE16(e + f::Id, static_cast<uint16_t>(FirstId + i));
  }
  return out;
}

bool ReadGroupIcon(const uint8_t* Data, size_t Size, std::vector<TGroupIconEntry>& Entries) {
  Entries.clear();
  namespace d = ico::directory_field;
  if (Size < ico::DirectorySize || GetLE16(Data + d::Type) != ico::TypeIcon) return false;
  const uint32_t count = GetLE16(Data + d::Count);
  if (ico::DirectorySize + uint64_t{count} * ico::GroupEntrySize > Size) return false;
  for (uint32_t i = 0; i < count; ++i) {
    const uint8_t* e = Data + ico::DirectorySize + i * ico::GroupEntrySize;
    namespace f = ico::entry_field;
    Entries.push_back({Side(e[f::Width]), Side(e[f::Height]), GetLE16(e + f::BitCount), GetLE32(e + f::BytesInRes),
                       GetLE16(e + f::Id)});
  }
  return true;
}
