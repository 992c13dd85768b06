// Portable: no platform calls.
#include "payload/resource_edit.h"

#include <cstring>

#include "payload/format.h"
#include "payload/pe_checksum.h"

namespace {

bool PowerOfTwo(uint32_t v) { return v != 0 && (v & (v - 1)) == 0; }
uint64_t AlignUp(uint64_t v, uint32_t alignment) { return (v + alignment - 1) / alignment * alignment; }

bool Touches(const TDataDirectory& d, uint32_t from) {
  return (d.Address != 0 || d.Size != 0) && uint64_t{d.Address} + d.Size > from;
}

void ReadMemory(void* context, uint32_t pos, uint8_t* buffer, uint32_t count) {
  std::memcpy(buffer, static_cast<const uint8_t*>(context) + pos, count);
}

TEditableImage Refuse(TEditableImage e, TResourceEditFault fault, uint64_t detail = 0, const TPeSection* section = nullptr) {
  e.Fault = fault;
  e.Detail = detail;
  if (section != nullptr) std::memcpy(e.Section, section->Name, sizeof e.Section);
  return e;
}

// Every base relocation of Directory patches bytes before Limit; the fault otherwise.
TResourceEditFault CheckRelocations(const std::vector<uint8_t>& image, const TPeLayout& l, const TDataDirectory& d,
                                    uint32_t limit, uint64_t& detail) {
  if (d.Size == 0) return TResourceEditFault::None;
  uint32_t at = 0;
  if (!l.FilePositionOf(d.Address, d.Size, at)) return TResourceEditFault::RelocationsCut;
  const uint8_t* p = image.data() + at;
  for (uint32_t offset = 0; offset < d.Size;) {
    if (d.Size - offset < pe::RelocationBlockHeaderSize) return TResourceEditFault::RelocationsCut;
    const uint32_t page = GetLE32(p + offset + pe::relocation_block_field::PageRva);
    const uint32_t size = GetLE32(p + offset + pe::relocation_block_field::BlockSize);
    if (size < pe::RelocationBlockHeaderSize || size > d.Size - offset) return TResourceEditFault::RelocationsCut;
    for (uint32_t e = pe::RelocationBlockHeaderSize; e + pe::RelocationEntrySize <= size; e += pe::RelocationEntrySize) {
      const uint16_t entry = GetLE16(p + offset + e);
      if (entry >> 12 == pe::RelocationAbsolute) continue;
      const uint64_t target = uint64_t{page} + (entry & 0xFFF);
      if (target + pe::RelocationMaxWidth > limit) {
        detail = target;
        return TResourceEditFault::RelocationIntoResources;
      }
    }
    offset += size;
  }
  return TResourceEditFault::None;
}

}  // namespace

TEditableImage OpenForResourceEdit(const std::vector<uint8_t>& Image) {
  TEditableImage e;
  if (Image.size() > Max32) return Refuse(e, TResourceEditFault::TooLarge, Image.size());
  const TImageBytes bytes{static_cast<uint32_t>(Image.size()), ReadMemory, const_cast<uint8_t*>(Image.data())};
  e.Layout = ReadPeLayout(bytes);
  const TPeLayout& l = e.Layout;
  if (l.Fault != TPeLayoutFault::None) return Refuse(e, TResourceEditFault::NotPe, static_cast<uint64_t>(l.Fault));
  // Every section's bytes lie within the image before any is read, and behind the headers,
  // whose fields the rebuild changes.
  const uint64_t headersEnd = uint64_t{l.OptionalAt} + l.SizeOfOptionalHeader + uint64_t{l.SectionCount} * pe::SectionHeaderSize;
  for (uint32_t i = 0; i < l.SectionCount; ++i) {
    const TPeSection& s = l.Sections[i];
    if (s.SizeOfRawData > 0 && s.RawEnd() > Image.size()) return Refuse(e, TResourceEditFault::SectionCut, 0, &s);
    if (s.SizeOfRawData > 0 && s.PointerToRawData < headersEnd) return Refuse(e, TResourceEditFault::HeadersOverlapped, 0, &s);
  }
  const TDataDirectory none;
  auto directory = [&l, &none](uint32_t index) -> const TDataDirectory& {
    return index < l.DirectoryCount ? l.Directories[index] : none;
  };
  if (directory(pe::CertificateDirectoryIndex).Size != 0)
    return Refuse(e, TResourceEditFault::Signed, directory(pe::CertificateDirectoryIndex).Size);
  if (l.PointerToSymbolTable != 0) return Refuse(e, TResourceEditFault::SymbolTable, l.PointerToSymbolTable);
  if (!PowerOfTwo(l.FileAlignment) || l.FileAlignment < pe::MinFileAlignment || l.FileAlignment > pe::MaxFileAlignment ||
      !PowerOfTwo(l.SectionAlignment) || l.SectionAlignment < l.FileAlignment)
    return Refuse(e, TResourceEditFault::Alignment, l.FileAlignment);

  const TDataDirectory& resources = directory(pe::ResourceDirectoryIndex);
  const TPeSection* r = resources.Size == 0 ? nullptr : l.SectionAt(resources.Address);
  if (r == nullptr) return Refuse(e, TResourceEditFault::NoResources);
  if (resources.Address != r->VirtualAddress) return Refuse(e, TResourceEditFault::ResourcesNotSectionStart, resources.Address);
  e.ResourceSection = static_cast<uint32_t>(r - l.Sections);

  // Behind the resources in memory and in the file: the base relocations' own section, if any.
  const TDataDirectory& relocations = directory(pe::BaseRelocationDirectoryIndex);
  const TPeSection* behind = nullptr;
  uint64_t rawEnd = 0;
  for (uint32_t i = 0; i < l.SectionCount; ++i) {
    const TPeSection& s = l.Sections[i];
    if (s.SizeOfRawData > 0 && s.RawEnd() > rawEnd) rawEnd = s.RawEnd();
    if (&s == r) continue;
    const bool later = s.VirtualAddress >= r->VirtualAddress || (s.SizeOfRawData > 0 && s.PointerToRawData >= r->PointerToRawData);
    if (!later) continue;
    // Only the section that the base relocations begin may lie behind: it is moved whole.
    if (behind != nullptr || relocations.Size == 0 || relocations.Address != s.VirtualAddress)
      return Refuse(e, TResourceEditFault::ResourcesNotLast, 0, &s);
    behind = &s;
  }
  if (behind != nullptr) {
    // Nothing but the relocations, right behind the resources, in memory and in the file.
    if (uint64_t{relocations.Size} > behind->VirtualSize || behind->VirtualAddress < r->VirtualEnd() ||
        behind->PointerToRawData != r->RawEnd())
      return Refuse(e, TResourceEditFault::RelocationsShared, 0, behind);
    e.RelocationSection = static_cast<int32_t>(behind - l.Sections);
  }
  for (uint32_t i = 0; i < l.DirectoryCount; ++i) {
    if (i == pe::ResourceDirectoryIndex || i == pe::CertificateDirectoryIndex) continue;
    if (i == pe::BaseRelocationDirectoryIndex && behind != nullptr) continue;
    if (Touches(l.Directories[i], r->VirtualAddress)) return Refuse(e, TResourceEditFault::DirectoryIntoResources, i);
  }
  uint64_t at = 0;
  const TResourceEditFault moved = CheckRelocations(Image, l, relocations, r->VirtualAddress, at);
  if (moved != TResourceEditFault::None) return Refuse(e, moved, at);
  if (Image.size() > rawEnd) return Refuse(e, TResourceEditFault::Overlay, Image.size() - rawEnd);

  const TResourceTreeRead tree = ReadResourceTree(bytes, l);
  if (tree.Fault != TResourceTreeFault::None) {
    e.TreeFault = tree.Fault;
    return Refuse(e, TResourceEditFault::Tree, tree.FaultAt);
  }
  for (const TResourceLeaf& leaf : tree.Leaves) {
    TResourceData& data = e.Resources[leaf.Type][leaf.Name][leaf.Language];
    data.CodePage = leaf.CodePage;
    data.Bytes.assign(Image.begin() + leaf.FilePosition, Image.begin() + leaf.FilePosition + leaf.Size);
  }
  return e;
}

bool RebuildResources(const std::vector<uint8_t>& Image, const TEditableImage& Edit, const TResourceTree& Resources,
                      std::vector<uint8_t>& Out) {
  const TPeLayout& l = Edit.Layout;
  const TPeSection& r = l.Sections[Edit.ResourceSection];
  const TPeSection* behind = Edit.RelocationSection >= 0 ? &l.Sections[Edit.RelocationSection] : nullptr;
  const std::vector<uint8_t> section = EncodeResourceSection(Resources, r.VirtualAddress);
  if (section.empty()) return false;
  const uint64_t raw = AlignUp(section.size(), l.FileAlignment);
  const uint64_t behindAt = r.PointerToRawData + raw;
  const uint64_t behindRva = AlignUp(r.VirtualAddress + section.size(), l.SectionAlignment);
  const uint64_t size = behindAt + (behind != nullptr ? behind->SizeOfRawData : 0);
  const uint64_t lastEnd = behind != nullptr ? behindRva + behind->VirtualSize : r.VirtualAddress + section.size();
  const uint64_t sizeOfImage = AlignUp(lastEnd, l.SectionAlignment);
  if (size > Max32 || sizeOfImage > Max32) return false;

  Out.assign(Image.begin(), Image.begin() + r.PointerToRawData);
  Out.insert(Out.end(), section.begin(), section.end());
  Out.resize(behindAt, 0);
  if (behind != nullptr) Out.insert(Out.end(), Image.begin() + behind->PointerToRawData, Image.begin() + behind->RawEnd());

  namespace f = pe::section_field;
  PutLE32(Out.data() + r.HeaderAt + f::VirtualSize, static_cast<uint32_t>(section.size()));
  PutLE32(Out.data() + r.HeaderAt + f::SizeOfRawData, static_cast<uint32_t>(raw));
  PutLE32(Out.data() + l.DirectoryAt(pe::ResourceDirectoryIndex) + pe::data_directory_field::Size,
          static_cast<uint32_t>(section.size()));
  if (behind != nullptr) {
    PutLE32(Out.data() + behind->HeaderAt + f::VirtualAddress, static_cast<uint32_t>(behindRva));
    PutLE32(Out.data() + behind->HeaderAt + f::PointerToRawData, static_cast<uint32_t>(behindAt));
    PutLE32(Out.data() + l.DirectoryAt(pe::BaseRelocationDirectoryIndex) + pe::data_directory_field::Address,
            static_cast<uint32_t>(behindRva));
  }
  namespace o = pe::optional_field;
  PutLE32(Out.data() + l.OptionalAt + o::SizeOfImage, static_cast<uint32_t>(sizeOfImage));
  if ((r.Characteristics & pe::SectionInitializedDataFlag) != 0) {
    // What the resource section added to, or took from, the initialised data.
    const int64_t initialised = int64_t{l.SizeOfInitializedData} - r.SizeOfRawData + static_cast<int64_t>(raw);
    PutLE32(Out.data() + l.OptionalAt + o::SizeOfInitializedData,
            static_cast<uint32_t>(initialised < 0 ? 0 : initialised > int64_t{Max32} ? Max32 : initialised));
  }
  PutLE32(Out.data() + l.OptionalAt + o::CheckSum, PeChecksumOf(Out.data(), Out.size(), l.OptionalAt + o::CheckSum));
  return true;
}
