// Portable: no platform calls.
#include "payload/pe_layout.h"

#include <cstring>

#include "payload/format.h"

namespace {

// Count bytes at Pos when they lie within the image; false, with nothing read, when they do not.
bool ReadWithin(const TImageBytes& Image, uint64_t Pos, uint8_t* Buffer, uint32_t Count) {
  if (Pos > Image.Size || Count > Image.Size - Pos) return false;
  Image.ReadAt(Image.Context, static_cast<uint32_t>(Pos), Buffer, Count);
  return true;
}

}  // namespace

uint32_t TPeLayout::DirectoryAt(uint32_t Index) const {
  const uint32_t first = Kind == TPeKind::Pe32 ? pe::optional_field::DataDirectories32 : pe::optional_field::DataDirectories64;
  return OptionalAt + first + Index * pe::DataDirectorySize;
}

const TPeSection* TPeLayout::SectionAt(uint32_t Rva) const {
  for (uint32_t i = 0; i < SectionCount; ++i) {
    const TPeSection& s = Sections[i];
    if (Rva >= s.VirtualAddress && Rva < s.VirtualEnd()) return &s;
  }
  return nullptr;
}

bool TPeLayout::FilePositionOf(uint32_t Rva, uint32_t Count, uint32_t& Pos) const {
  const TPeSection* s = SectionAt(Rva);
  if (s == nullptr) return false;
  // Within the section's own bytes and within what the file holds of them.
  const uint64_t within = Rva - s->VirtualAddress;
  const uint64_t held = s->VirtualSize < s->SizeOfRawData ? s->VirtualSize : s->SizeOfRawData;
  if (within + Count > held) return false;
  const uint64_t pos = s->PointerToRawData + within;
  if (pos + Count > Max32) return false;
  Pos = static_cast<uint32_t>(pos);
  return true;
}

TPeLayout ReadPeLayout(const TImageBytes& Image) {
  TPeLayout l;
  const TPeHeaders h = ReadPeHeaders(Image);
  if (!h.Found) return l;
  l.At = h.At;
  uint8_t coff[pe::CoffHeaderSize];
  if (!ReadWithin(Image, uint64_t{h.At} + pe::SignatureSize, coff, sizeof coff)) return l;
  namespace c = pe::coff_field;
  l.TimeDateStamp = GetLE32(coff + c::TimeDateStamp);
  l.PointerToSymbolTable = GetLE32(coff + c::PointerToSymbolTable);
  l.SizeOfOptionalHeader = h.SizeOfOptionalHeader;
  l.OptionalAt = h.At + pe::OptionalHeaderAt;

  uint32_t countAt = 0, directoriesAt = 0;
  switch (h.OptionalMagic) {
    case pe::Pe32Magic:
      l.Kind = TPeKind::Pe32;
      countAt = pe::optional_field::NumberOfRvaAndSizes32;
      directoriesAt = pe::optional_field::DataDirectories32;
      break;
    case pe::Pe32PlusMagic:
      l.Kind = TPeKind::Pe32Plus;
      countAt = pe::optional_field::NumberOfRvaAndSizes64;
      directoriesAt = pe::optional_field::DataDirectories64;
      break;
    default:
      l.Fault = TPeLayoutFault::UnknownMagic;
      return l;
  }
  // The optional header as far as its stated size, at most all the directories it can hold.
  constexpr uint32_t Largest = pe::optional_field::DataDirectories64 + pe::MaxDataDirectories * pe::DataDirectorySize;
  uint8_t optional[Largest] = {};
  const uint32_t take = l.SizeOfOptionalHeader < directoriesAt + pe::MaxDataDirectories * pe::DataDirectorySize
                            ? l.SizeOfOptionalHeader
                            : directoriesAt + pe::MaxDataDirectories * pe::DataDirectorySize;
  l.Fault = TPeLayoutFault::OptionalHeaderShort;
  if (take < directoriesAt || !ReadWithin(Image, l.OptionalAt, optional, take)) return l;
  namespace o = pe::optional_field;
  l.SizeOfInitializedData = GetLE32(optional + o::SizeOfInitializedData);
  l.SectionAlignment = GetLE32(optional + o::SectionAlignment);
  l.FileAlignment = GetLE32(optional + o::FileAlignment);
  l.SizeOfImage = GetLE32(optional + o::SizeOfImage);
  l.SizeOfHeaders = GetLE32(optional + o::SizeOfHeaders);
  l.CheckSum = GetLE32(optional + o::CheckSum);
  const uint32_t stated = GetLE32(optional + countAt);
  const uint32_t room = (take - directoriesAt) / pe::DataDirectorySize;
  l.DirectoryCount = stated < room ? stated : room;
  for (uint32_t i = 0; i < l.DirectoryCount; ++i) {
    const uint8_t* d = optional + directoriesAt + i * pe::DataDirectorySize;
    l.Directories[i] = {GetLE32(d + pe::data_directory_field::Address), GetLE32(d + pe::data_directory_field::Size)};
  }

  const uint32_t count = GetLE16(coff + c::NumberOfSections);
  if (count > pe::MaxSections) {
    l.Fault = TPeLayoutFault::TooManySections;
    return l;
  }
  const uint64_t table = uint64_t{l.OptionalAt} + l.SizeOfOptionalHeader;
  l.Fault = TPeLayoutFault::SectionTableCut;
  if (table + uint64_t{count} * pe::SectionHeaderSize > Image.Size) return l;
  for (uint32_t i = 0; i < count; ++i) {
    uint8_t raw[pe::SectionHeaderSize];
    const uint64_t at = table + uint64_t{i} * pe::SectionHeaderSize;
    if (!ReadWithin(Image, at, raw, sizeof raw)) return l;
    namespace f = pe::section_field;
    TPeSection& s = l.Sections[i];
    std::memcpy(s.Name, raw + f::Name, pe::SectionNameSize);
    s.HeaderAt = static_cast<uint32_t>(at);
    s.VirtualSize = GetLE32(raw + f::VirtualSize);
    s.VirtualAddress = GetLE32(raw + f::VirtualAddress);
    s.SizeOfRawData = GetLE32(raw + f::SizeOfRawData);
    s.PointerToRawData = GetLE32(raw + f::PointerToRawData);
    s.Characteristics = GetLE32(raw + f::Characteristics);
  }
  l.SectionCount = count;
  l.Fault = TPeLayoutFault::None;
  return l;
}
