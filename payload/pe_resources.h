// Portable: no platform calls.
//
// A PE image's resources: the tree of the resource section read into its leaves, and a tree of
// resources written as a resource section. The reader works from any source of bytes, checks
// every directory, entry, name and data entry to lie within the section before it reads it,
// keeps nothing but the leaves' places (never their data), and refuses a tree that leads
// anywhere twice, so that a tree of any claims is read in one pass over at most the section's
// bytes. The numbers are in payload/pe_format.h.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "payload/pe_layout.h"

// What names a type, a resource or a language: a number or a text.
struct TResourceKey {
  bool Named = false;
  uint16_t Id = 0;
  std::u16string Name;

  static TResourceKey OfId(uint16_t Id) { return {false, Id, {}}; }
  static TResourceKey OfName(std::u16string Name) { return {true, 0, std::move(Name)}; }
  // In a directory's order: texts first, by their units; then numbers, rising.
  friend bool operator<(const TResourceKey& A, const TResourceKey& B) {
    if (A.Named != B.Named) return A.Named;
    return A.Named ? A.Name < B.Name : A.Id < B.Id;
  }
  friend bool operator==(const TResourceKey& A, const TResourceKey& B) {
    return A.Named == B.Named && A.Id == B.Id && A.Name == B.Name;
  }
};

// One resource as the tree names it, and where its data lies.
struct TResourceLeaf {
  TResourceKey Type, Name, Language;
  uint32_t CodePage = 0;
  uint32_t DataRva = 0;
  uint32_t Size = 0;
  uint32_t FilePosition = 0;  // of its data: within a section's raw data (0 for an empty one)
};

enum class TResourceTreeFault {
  None,
  NotInSection,    // the resource directory's address lies in no section's raw data
  DirectoryCut,    // a directory's header or entries run past the section
  NameCut,         // a text that names an entry runs past the section
  DataEntryCut,    // a data entry runs past the section
  DataOutside,     // a resource's data lies outside every section's raw data
  WrongDepth,      // a type or name leads to data, or a language to a directory
  Revisited,       // a directory or data entry is reached a second time
  Duplicate,       // two entries of a directory name the same key
  TooManyEntries,  // more than the section could hold: one per entry's 8 bytes
};

struct TResourceTreeRead {
  TResourceTreeFault Fault = TResourceTreeFault::None;
  // Where the fault lies: a position in the file.
  uint32_t FaultAt = 0;
  // Directory 2 names a tree (empty when it does not; that is no fault).
  bool Present = false;
  // In the tree's order; all that was read before a fault.
  std::vector<TResourceLeaf> Leaves;
};

// The tree that data directory 2 of Layout names. Only a read that Image cannot satisfy raises.
TResourceTreeRead ReadResourceTree(const TImageBytes& Image, const TPeLayout& Layout);

// A tree to write: each type's resources, each resource's languages, each language's data.
struct TResourceData {
  uint32_t CodePage = 0;
  std::vector<uint8_t> Bytes;
};
using TResourceLanguages = std::map<TResourceKey, TResourceData>;
using TResourceNames = std::map<TResourceKey, TResourceLanguages>;
using TResourceTree = std::map<TResourceKey, TResourceNames>;

// The resource section that holds Tree, to be placed at SectionRva: the directories (every
// time stamp zero), the data entries, the texts, then each resource's data on an 8-byte
// boundary. The same tree always gives the same bytes. Empty when it would not fit 32 bits.
std::vector<uint8_t> EncodeResourceSection(const TResourceTree& Tree, uint32_t SectionRva);

// The name of a resource type for people: "RT_ICON", "RT_VERSION", ...; a number it does not
// know as itself, a text in quotes.
std::string ResourceTypeName(const TResourceKey& Type);
// A key for people: the number, or the text in quotes.
std::string ResourceKeyText(const TResourceKey& Key);
