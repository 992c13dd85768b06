// Portable: no platform calls.
//
// A PE image's layout: the optional header's fields that say where things lie, its data
// directories and its section table, from any source of bytes (payload/pe_image.h). Every field
// is found to lie within the image before it is read, into fixed-size buffers: whatever the
// headers claim, nothing is allocated for them. The numbers are in payload/pe_format.h.
#pragma once

#include <cstdint>

#include "payload/pe_format.h"
#include "payload/pe_image.h"

struct TPeSection {
  char Name[pe::SectionNameSize + 1] = {};  // NUL-terminated
  uint32_t HeaderAt = 0;                    // where its header stands in the file
  uint32_t VirtualSize = 0;
  uint32_t VirtualAddress = 0;
  uint32_t SizeOfRawData = 0;
  uint32_t PointerToRawData = 0;
  uint32_t Characteristics = 0;

  // The section's bytes in memory end here (64 bits: a header may claim any sum).
  uint64_t VirtualEnd() const { return uint64_t{VirtualAddress} + VirtualSize; }
  uint64_t RawEnd() const { return uint64_t{PointerToRawData} + SizeOfRawData; }
};

struct TDataDirectory {
  uint32_t Address = 0;  // an RVA; for the certificate table a file position
  uint32_t Size = 0;
};

// Why a layout was not read.
enum class TPeLayoutFault {
  None,
  NotPe,                // no DOS header, no PE signature, or no room for the COFF header
  UnknownMagic,         // neither PE32 nor PE32+
  OptionalHeaderShort,  // the optional header is cut short before its data directories
  SectionTableCut,      // the section table runs past the file's end
  TooManySections,      // more than pe::MaxSections
};

struct TPeLayout {
  TPeLayoutFault Fault = TPeLayoutFault::NotPe;
  TPeKind Kind = TPeKind::None;
  uint32_t At = 0;          // e_lfanew: where the signature stands
  uint32_t OptionalAt = 0;  // where the optional header begins
  uint32_t SizeOfOptionalHeader = 0;
  uint32_t TimeDateStamp = 0;
  uint32_t PointerToSymbolTable = 0;
  uint32_t SizeOfInitializedData = 0;
  uint32_t SectionAlignment = 0;
  uint32_t FileAlignment = 0;
  uint32_t SizeOfImage = 0;
  uint32_t SizeOfHeaders = 0;
  uint32_t CheckSum = 0;
  // The directories the optional header holds, at most pe::MaxDataDirectories; those it lacks
  // are empty.
  uint32_t DirectoryCount = 0;
  TDataDirectory Directories[pe::MaxDataDirectories];
  // Where directory Index's two fields stand in the file.
  uint32_t DirectoryAt(uint32_t Index) const;
  uint32_t SectionCount = 0;
  TPeSection Sections[pe::MaxSections];

  // The section whose bytes in memory hold Rva; nullptr for none.
  const TPeSection* SectionAt(uint32_t Rva) const;
  // The file position of the Count bytes at Rva, when they lie within one section's raw data;
  // false otherwise.
  bool FilePositionOf(uint32_t Rva, uint32_t Count, uint32_t& Pos) const;
};

// Fault None when the headers and the section table lie within the image; the sections' own
// fields are as stored, checked by nothing here. Only a read that Image cannot satisfy raises.
TPeLayout ReadPeLayout(const TImageBytes& Image);
