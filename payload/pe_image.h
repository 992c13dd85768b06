// Portable: no platform calls.
//
// Reads a PE image's headers as far as its certificate table, and the table's entries, from
// any source of bytes: the loader's own file through its file channel, a stub that distpack is
// about to pack, bytes in memory. Every field is found to lie within the file before it is
// read, and only fixed-size buffers are used: whatever the file claims, nothing is allocated
// for it and nothing at or beyond its end is asked for. A file that is no PE image (an ELF
// stub, a bare file) simply has no certificate table. The numbers are in payload/pe_format.h.
#pragma once

#include <cstdint>

#include "runtime/file_channel.h"

// Where the bytes come from: a file of Size bytes. ReadAt fills Buffer with the Count bytes at
// Pos, a range that always lies within Size, or raises (over a file channel: the file-access
// error of a read the file cannot satisfy).
struct TImageBytes {
  uint32_t Size = 0;
  void (*ReadAt)(void* Context, uint32_t Pos, uint8_t* Buffer, uint32_t Count) = nullptr;
  void* Context = nullptr;
};
// Over F, whose size is Size; the channel's position is left anywhere.
TImageBytes ImageBytesOf(TFileChannel& F, uint32_t Size);
// Over Size bytes at Bytes, which must outlive the result.
TImageBytes ImageBytesOf(const uint8_t* Bytes, uint32_t Size);

// The PE signature at e_lfanew and the COFF file header behind it, with the optional header's
// magic. Found is false, and the rest zero, when the DOS header or the signature does not hold
// up or these bytes do not all lie within the image; only a read that Image cannot satisfy
// raises.
struct TPeHeaders {
  bool Found = false;
  uint32_t At = 0;  // e_lfanew: where the signature stands
  uint16_t Machine = 0;
  uint16_t SizeOfOptionalHeader = 0;
  uint16_t OptionalMagic = 0;
};
TPeHeaders ReadPeHeaders(const TImageBytes& Image);

enum class TPeKind { None, Pe32, Pe32Plus };

// What a file's headers say of its certificate table. Offset and Size are as stored: nothing
// says yet that they lie within the file.
struct TCertificateDirectory {
  TPeKind Kind = TPeKind::None;  // None: no PE header
  bool Present = false;          // the optional header holds data directory 4
  uint32_t Offset = 0;           // a file position, unlike the other directories' addresses
  uint32_t Size = 0;

  bool Empty() const { return !Present || Size == 0; }
  // A table lies exactly at the end of a file of FileSize bytes, as a signing tool puts it.
  bool ClosesFile(uint32_t FileSize) const { return !Empty() && uint64_t{Offset} + Size == FileSize; }
  bool WithinFile(uint32_t FileSize) const { return !Empty() && uint64_t{Offset} + Size <= FileSize; }
};

// A file whose DOS header, PE signature, optional header magic (PE32 or PE32+), count of data
// directories and optional header size do not all hold up yields Kind None or Present false;
// only a read that Image cannot satisfy raises.
TCertificateDirectory ReadCertificateDirectory(const TImageBytes& Image);

// One WIN_CERTIFICATE entry's header.
struct TWinCertificate {
  uint32_t At = 0;      // its position in the file
  uint32_t Length = 0;  // dwLength, its header included
  uint16_t Revision = 0;
  uint16_t CertificateType = 0;
};

// Where a walk of the table stopped before its end, if it did.
enum class TCertificateFault {
  None,
  OutsideFile,     // the table does not lie within the file
  HeaderCut,       // fewer bytes are left in the table than an entry's header takes
  LengthTooShort,  // dwLength is less than the entry's own header
  PastTableEnd,    // dwLength runs past the table's end
};

// Where a walk stopped: the fault, and the entry it stopped at (only At when the fault is
// HeaderCut; nothing for None and OutsideFile).
struct TCertificateWalk {
  TCertificateFault Fault = TCertificateFault::None;
  TWinCertificate Entry;
};

// Calls Each, in order, for every entry of the table that Directory names (none when it is
// empty); each entry begins on the 8-byte boundary behind the one before, counted from the
// table's start. Stops at the first fault, having called Each for the entries before it.
TCertificateWalk WalkCertificateTable(const TImageBytes& Image, const TCertificateDirectory& Directory,
                                      void (*Each)(const TWinCertificate& Entry, void* Context), void* Context);
