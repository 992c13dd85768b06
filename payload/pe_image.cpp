// Portable: no platform calls.
#include "payload/pe_image.h"

#include <cstring>

#include "payload/format.h"
#include "payload/pe_format.h"

namespace {

void ReadChannel(void* Context, uint32_t Pos, uint8_t* Buffer, uint32_t Count) {
  TFileChannel& f = *static_cast<TFileChannel*>(Context);
  SeekTo(f, Pos);
  ReadExact(f, Buffer, Count);
}

void ReadMemory(void* Context, uint32_t Pos, uint8_t* Buffer, uint32_t Count) {
  std::memcpy(Buffer, static_cast<const uint8_t*>(Context) + Pos, Count);
}

// Count bytes at Pos when they lie within the image; false, with nothing read, when they do not.
bool ReadWithin(const TImageBytes& Image, uint64_t Pos, uint8_t* Buffer, uint32_t Count) {
  if (Pos + Count > Image.Size) return false;
  Image.ReadAt(Image.Context, static_cast<uint32_t>(Pos), Buffer, Count);
  return true;
}

}  // namespace

TImageBytes ImageBytesOf(TFileChannel& F, uint32_t Size) { return {Size, ReadChannel, &F}; }

TImageBytes ImageBytesOf(const uint8_t* Bytes, uint32_t Size) {
  // Only ever read: the context is non-const for the channel's sake alone.
  return {Size, ReadMemory, const_cast<uint8_t*>(Bytes)};
}

TPeHeaders ReadPeHeaders(const TImageBytes& Image) {
  TPeHeaders h;
  uint8_t dos[pe::DosHeaderSize];
  if (!ReadWithin(Image, 0, dos, sizeof dos)) return h;
  if (std::memcmp(dos + pe::dos_field::Magic, pe::DosMagic, sizeof pe::DosMagic) != 0) return h;

  // The signature, the COFF header and the optional header's magic, which tells the layout.
  const uint32_t at = GetLE32(dos + pe::dos_field::NewHeaderOffset);
  uint8_t head[pe::OptionalHeaderAt + sizeof(uint16_t)];
  if (!ReadWithin(Image, at, head, sizeof head)) return h;
  if (std::memcmp(head, pe::Signature, pe::SignatureSize) != 0) return h;
  const uint8_t* coff = head + pe::SignatureSize;
  h.Found = true;
  h.At = at;
  h.Machine = GetLE16(coff + pe::coff_field::Machine);
  h.SizeOfOptionalHeader = GetLE16(coff + pe::coff_field::SizeOfOptionalHeader);
  h.OptionalMagic = GetLE16(head + pe::OptionalHeaderAt + pe::optional_field::Magic);
  return h;
}

TCertificateDirectory ReadCertificateDirectory(const TImageBytes& Image) {
  TCertificateDirectory d;
  const TPeHeaders h = ReadPeHeaders(Image);
  if (!h.Found) return d;
  uint32_t countAt = 0, directoriesAt = 0;
  switch (h.OptionalMagic) {
    case pe::Pe32Magic:
      d.Kind = TPeKind::Pe32;
      countAt = pe::optional_field::NumberOfRvaAndSizes32;
      directoriesAt = pe::optional_field::DataDirectories32;
      break;
    case pe::Pe32PlusMagic:
      d.Kind = TPeKind::Pe32Plus;
      countAt = pe::optional_field::NumberOfRvaAndSizes64;
      directoriesAt = pe::optional_field::DataDirectories64;
      break;
    default:
      return d;
  }

  // The optional header as far as directory 4, which its stated size must cover.
  const uint32_t directoryAt = directoriesAt + pe::CertificateDirectoryIndex * pe::DataDirectorySize;
  const uint32_t directoryEnd = directoryAt + pe::DataDirectorySize;
  if (h.SizeOfOptionalHeader < directoryEnd) return d;
  // PE32's directory 4 ends before PE32+'s: the buffer holds either.
  static_assert(pe::optional_field::DataDirectories32 < pe::optional_field::DataDirectories64);
  uint8_t optional[pe::CertificateDirectoryEnd64];
  if (!ReadWithin(Image, uint64_t{h.At} + pe::OptionalHeaderAt, optional, directoryEnd)) return d;
  if (GetLE32(optional + countAt) <= pe::CertificateDirectoryIndex) return d;
  d.Present = true;
  d.Offset = GetLE32(optional + directoryAt + pe::data_directory_field::Address);
  d.Size = GetLE32(optional + directoryAt + pe::data_directory_field::Size);
  return d;
}

TCertificateWalk WalkCertificateTable(const TImageBytes& Image, const TCertificateDirectory& Directory,
                                      void (*Each)(const TWinCertificate& Entry, void* Context), void* Context) {
  TCertificateWalk w;
  auto stop = [&w](TCertificateFault fault) {
    w.Fault = fault;
    return w;
  };
  if (Directory.Empty()) return w;
  if (!Directory.WithinFile(Image.Size)) return stop(TCertificateFault::OutsideFile);
  const uint64_t end = uint64_t{Directory.Offset} + Directory.Size;
  // Each entry moves the walk on by at least its own header: the walk ends.
  for (uint64_t at = Directory.Offset; at < end;) {
    w.Entry = TWinCertificate{};
    w.Entry.At = static_cast<uint32_t>(at);
    if (end - at < pe::WinCertificateHeaderSize) return stop(TCertificateFault::HeaderCut);
    // Within the table, which lies within the file.
    uint8_t raw[pe::WinCertificateHeaderSize];
    Image.ReadAt(Image.Context, w.Entry.At, raw, sizeof raw);
    namespace f = pe::win_certificate_field;
    w.Entry.Length = GetLE32(raw + f::Length);
    w.Entry.Revision = GetLE16(raw + f::Revision);
    w.Entry.CertificateType = GetLE16(raw + f::CertificateType);
    if (w.Entry.Length < pe::WinCertificateHeaderSize) return stop(TCertificateFault::LengthTooShort);
    if (w.Entry.Length > end - at) return stop(TCertificateFault::PastTableEnd);
    Each(w.Entry, Context);
    // The last entry's padding to the boundary may lie beyond the table: the walk just ends.
    at += (uint64_t{w.Entry.Length} + pe::CertificateAlignment - 1) / pe::CertificateAlignment * pe::CertificateAlignment;
  }
  w.Entry = TWinCertificate{};
  return w;
}
