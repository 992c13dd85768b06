// Portable: no platform calls.
//
// The version resource (RT_VERSION) as the system reads it: the fixed VS_FIXEDFILEINFO with the
// file's and the product's four-part version numbers, one string table of keys and texts in
// UTF-16 ("CompanyName", "ProductName", ...), and the Translation that names the table's
// language and code page. Written for distpack build, read back for distpack inspect. Formats
// in payload/pe_format.h.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

// A.B.C.D, each 0 to 65535.
struct TVersionNumber {
  uint16_t Part[4] = {};
  uint32_t High() const { return uint32_t{Part[0]} << 16 | Part[1]; }
  uint32_t Low() const { return uint32_t{Part[2]} << 16 | Part[3]; }
  friend bool operator==(const TVersionNumber&, const TVersionNumber&) = default;
};

// "1.2.3.4" as a version number; false unless Text is exactly four decimal numbers from 0 to
// 65535 with a dot between each.
bool ParseVersionNumber(const std::string& Text, TVersionNumber& Number);
// The longest start of Text that is one to four such numbers ("2.1 beta" gives 2.1.0.0); false
// when Text does not begin with a number.
bool LeadingVersionNumber(const std::string& Text, TVersionNumber& Number);
std::string VersionNumberText(const TVersionNumber& Number);

struct TVersionInfo {
  TVersionNumber FileVersion, ProductVersion;
  // Keys and texts in UTF-8, in the order they are written; texts are not empty.
  std::vector<std::pair<std::string, std::string>> Strings;
};

// The resource's bytes: VS_VERSIONINFO with the fixed part (an application for Windows NT, no
// flags), the one string table 040904B0 with Info's strings, and the Translation 0x0409, 1200.
// Empty when a text is no sound UTF-8 or the whole would exceed the 65,535 bytes that the
// resource's 16-bit length holds.
std::vector<uint8_t> EncodeVersionResource(const TVersionInfo& Info);

enum class TVersionFault {
  None,
  BlockCut,        // a block's length runs past its parent or is shorter than its header
  NotVersionInfo,  // the root's key is not VS_VERSION_INFO
  FixedInfo,       // the fixed part is missing, of another size, or lacks its signature
};

struct TVersionRead {
  TVersionFault Fault = TVersionFault::None;
  TVersionNumber FileVersion, ProductVersion;
  // Every string of every string table, in UTF-8, each with the table's key ("040904B0").
  struct TString {
    std::string Table, Key, Value;
  };
  std::vector<TString> Strings;
};

// Reads Size bytes at Data; every block is checked to lie within its parent before its key,
// value or children are read.
TVersionRead ReadVersionResource(const uint8_t* Data, size_t Size);
