// Portable: no platform calls.
//
// Rebuilds a PE image's resource section with other resources: what distpack build does to a
// Windows stub to give the distribution file its application's icon and version information.
// The resource section is laid out anew, and whatever depends on its size is made to agree:
// its section header, the base relocations' section behind it (moved, its contents unchanged),
// the data directories that name either, SizeOfImage, SizeOfInitializedData and, last, the
// checksum. An image whose layout cannot take that safely is refused with the reason: it must
// be unsigned, carry no symbol table and nothing behind its last section, and have its resource
// section last but for the base relocations, with nothing else pointing into either.
#pragma once

#include <cstdint>
#include <vector>

#include "payload/pe_layout.h"
#include "payload/pe_resources.h"

enum class TResourceEditFault {
  None,
  NotPe,                    // Detail: the TPeLayoutFault
  Signed,                   // a certificate table is named (Detail: its size)
  SymbolTable,              // the COFF header names a symbol table (Detail: its place)
  Alignment,                // the file or section alignment is none the system takes (Detail: the file's)
  HeadersOverlapped,        // the section Section's data begins inside the headers, which are rewritten
  NoResources,              // no resource directory, or no section holds it
  ResourcesNotSectionStart, // the resource directory does not begin its section
  ResourcesNotLast,         // the section named Section lies behind the resource section
  RelocationsShared,        // the section behind the resources holds more than the base relocations
  RelocationsCut,           // a block of base relocations does not fit its directory
  RelocationIntoResources,  // a base relocation patches the resources or what lies behind (Detail: its RVA)
  DirectoryIntoResources,   // a data directory names a place in the resources or behind (Detail: its index)
  Overlay,                  // bytes behind the last section's raw data (Detail: how many)
  SectionCut,               // the file ends inside a section's raw data (Section)
  Tree,                     // the resource tree does not hold up (TreeFault, Detail: where)
  TooLarge,                 // the rebuilt image would not fit 32 bits
};

struct TEditableImage {
  TResourceEditFault Fault = TResourceEditFault::None;
  uint64_t Detail = 0;
  char Section[pe::SectionNameSize + 1] = {};
  TResourceTreeFault TreeFault = TResourceTreeFault::None;

  TPeLayout Layout;
  uint32_t ResourceSection = 0;
  // The base relocations' section behind it, or -1 for none.
  int32_t RelocationSection = -1;
  // The image's resources with their data.
  TResourceTree Resources;
};

// Checks Image for the rebuild and reads its resources. Reads nothing outside Image.
TEditableImage OpenForResourceEdit(const std::vector<uint8_t>& Image);

// Image, for which OpenForResourceEdit found no fault, with its resource section holding
// Resources in place of its own. False when the result would not fit 32 bits (the fault
// TooLarge); Out is undefined then.
bool RebuildResources(const std::vector<uint8_t>& Image, const TEditableImage& Edit, const TResourceTree& Resources,
                      std::vector<uint8_t>& Out);
