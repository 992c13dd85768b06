// Portable: no platform calls.
#include "payload/stub_mark.h"

#include <cstring>

#include "payload/elf_format.h"
#include "payload/format.h"
#include "payload/pe_format.h"

namespace {

// Count bytes at Pos when they lie within the image; false, with nothing read, when they do not.
bool ReadWithin(const TImageBytes& Image, uint64_t Pos, uint8_t* Buffer, uint32_t Count) {
  if (Pos > Image.Size || Count > Image.Size - Pos) return false;
  Image.ReadAt(Image.Context, static_cast<uint32_t>(Pos), Buffer, Count);
  return true;
}

// The fields of an ELF file, in the byte order its identification names.
struct TElfOrder {
  bool Big;
  uint64_t Get(const uint8_t* P, uint32_t Bytes) const {
    uint64_t v = 0;
    for (uint32_t i = 0; i < Bytes; ++i) v |= uint64_t{P[Big ? Bytes - 1 - i : i]} << (8 * i);
    return v;
  }
  uint32_t Get32(const uint8_t* P) const { return static_cast<uint32_t>(Get(P, 4)); }
};

// The mark from a note's bytes, when they are one.
TStubMark MarkOf(const uint8_t (&Note)[StubMarkNoteSize], const TElfOrder& Order) {
  TStubMark m;
  TStubMarkNote n;
  n.NameSize = Order.Get32(Note + elf::note_field::NameSize);
  n.DescriptorSize = Order.Get32(Note + elf::note_field::DescriptorSize);
  n.Type = Order.Get32(Note + elf::note_field::Type);
  std::memcpy(n.Name, Note + elf::NoteHeaderSize, sizeof n.Name);
  std::memcpy(n.Version, Note + elf::NoteHeaderSize + sizeof n.Name, sizeof n.Version);
  if (n.NameSize != StubMarkOwnerSize || n.DescriptorSize != StubMarkVersionSize || n.Type != StubMarkTypeVersion ||
      std::memcmp(n.Name, StubMarkOwner, StubMarkOwnerSize) != 0)
    return m;
  // Text up to a NUL, and nothing but NUL behind it.
  size_t length = 0;
  while (length < sizeof n.Version && n.Version[length] != '\0') {
    if (n.Version[length] < 0x20 || n.Version[length] > 0x7E) return m;
    ++length;
  }
  if (length == 0 || length == sizeof n.Version) return m;
  for (size_t i = length; i < sizeof n.Version; ++i)
    if (n.Version[i] != '\0') return m;
  m.Found = true;
  std::memcpy(m.Version, n.Version, length);
  return m;
}

// The notes of one PT_NOTE segment, Size bytes at At, padded to Align.
TStubMark NotesIn(const TImageBytes& Image, uint64_t At, uint64_t Size, uint64_t Align, const TElfOrder& Order) {
  const uint64_t pad = Align == 8 ? 8 : 4;
  auto padded = [pad](uint64_t n) { return (n + pad - 1) / pad * pad; };
  const uint64_t end = At + Size;
  // Each note moves the walk on by at least its own header: the walk ends.
  for (uint64_t at = At; end - at >= elf::NoteHeaderSize;) {
    uint8_t head[elf::NoteHeaderSize];
    if (!ReadWithin(Image, at, head, sizeof head)) break;
    const uint64_t name = Order.Get32(head + elf::note_field::NameSize);
    const uint64_t descriptor = Order.Get32(head + elf::note_field::DescriptorSize);
    if (name == StubMarkOwnerSize && descriptor == StubMarkVersionSize && end - at >= StubMarkNoteSize) {
      uint8_t note[StubMarkNoteSize];
      if (!ReadWithin(Image, at, note, sizeof note)) break;
      const TStubMark m = MarkOf(note, Order);
      if (m.Found) return m;
    }
    const uint64_t next = elf::NoteHeaderSize + padded(name) + padded(descriptor);
    if (next > end - at) break;
    at += next;
  }
  return {};
}

TStubMark ElfMark(const TImageBytes& Image) {
  uint8_t head[elf::HeaderSize64];
  if (!ReadWithin(Image, 0, head, elf::HeaderSize32)) return {};
  if (std::memcmp(head + elf::ident_field::Magic, elf::Magic, sizeof elf::Magic) != 0) return {};
  const uint8_t data = head[elf::ident_field::Data];
  if (data != elf::DataLittle && data != elf::DataBig) return {};
  const TElfOrder order{data == elf::DataBig};
  namespace h = elf::header_field;
  namespace p = elf::program_field;
  const bool wide = head[elf::ident_field::Class] == elf::Class64;
  if (!wide && head[elf::ident_field::Class] != elf::Class32) return {};
  if (wide && !ReadWithin(Image, 0, head, elf::HeaderSize64)) return {};
  const uint64_t table = wide ? order.Get(head + h::ProgramHeaders64, 8) : order.Get32(head + h::ProgramHeaders32);
  const uint32_t entrySize = static_cast<uint32_t>(order.Get(head + (wide ? h::ProgramHeaderSize64 : h::ProgramHeaderSize32), 2));
  const uint32_t count = static_cast<uint32_t>(order.Get(head + (wide ? h::ProgramHeaderCount64 : h::ProgramHeaderCount32), 2));
  const uint32_t need = wide ? elf::ProgramHeaderSize64 : elf::ProgramHeaderSize32;
  if (entrySize < need) return {};
  for (uint32_t i = 0; i < count; ++i) {
    uint8_t entry[elf::ProgramHeaderSize64];
    if (table > Image.Size || !ReadWithin(Image, table + uint64_t{i} * entrySize, entry, need)) return {};
    if (order.Get32(entry + p::Type) != elf::SegmentNote) continue;
    const uint64_t at = wide ? order.Get(entry + p::Offset64, 8) : order.Get32(entry + p::Offset32);
    const uint64_t size = wide ? order.Get(entry + p::FileSize64, 8) : order.Get32(entry + p::FileSize32);
    const uint64_t align = wide ? order.Get(entry + p::Align64, 8) : order.Get32(entry + p::Align32);
    if (at > Image.Size || size > Image.Size - at) continue;
    const TStubMark m = NotesIn(Image, at, size, align, order);
    if (m.Found) return m;
  }
  return {};
}

TStubMark PeMark(const TImageBytes& Image) {
  const TPeHeaders pe = ReadPeHeaders(Image);
  if (!pe.Found) return {};
  uint8_t coff[pe::CoffHeaderSize];
  if (!ReadWithin(Image, uint64_t{pe.At} + pe::SignatureSize, coff, sizeof coff)) return {};
  const uint32_t count = GetLE16(coff + pe::coff_field::NumberOfSections);
  const uint64_t table = uint64_t{pe.At} + pe::OptionalHeaderAt + pe.SizeOfOptionalHeader;
  char name[pe::SectionNameSize] = {};
  std::memcpy(name, StubMarkPeSection, sizeof StubMarkPeSection);
  for (uint32_t i = 0; i < count; ++i) {
    uint8_t section[pe::SectionHeaderSize];
    if (!ReadWithin(Image, table + uint64_t{i} * pe::SectionHeaderSize, section, sizeof section)) return {};
    namespace f = pe::section_field;
    if (std::memcmp(section + f::Name, name, sizeof name) != 0) continue;
    const uint32_t own = GetLE32(section + f::VirtualSize), raw = GetLE32(section + f::SizeOfRawData);
    if ((own < raw ? own : raw) < StubMarkNoteSize) continue;
    uint8_t note[StubMarkNoteSize];
    if (!ReadWithin(Image, GetLE32(section + f::PointerToRawData), note, sizeof note)) continue;
    const TStubMark m = MarkOf(note, TElfOrder{false});
    if (m.Found) return m;
  }
  return {};
}

}  // namespace

TStubMark ReadStubMark(const TImageBytes& Image) {
  const TStubMark elf = ElfMark(Image);
  return elf.Found ? elf : PeMark(Image);
}
