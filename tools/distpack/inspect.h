// `distpack inspect`: lists what a distribution file holds and checks everything the loader
// checks, and the layout a distribution file is built in, then that the stub is one of this
// project's and that the setup program can run behind it, stopping at the first problem.
//
// Memory stays within a bound whatever the file claims: one block's content (at most 65,535
// bytes) and the entries decoded from it, the inflaters' buffers, the manifest checker's chain
// of folders (bounded by the longest path), and the position of each manifest block (at most
// one per 16 bytes of the file's real size). The setup program and the packed files are
// inflated to nowhere, the program's first ImageHeadSize bytes kept.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "payload/format.h"
#include "payload/image_machine.h"
#include "payload/offset_table.h"
#include "payload/pe_image.h"
#include "payload/stub_mark.h"
#include "tools/common/manifest.h"
#include "tools/distpack/resource_listing.h"

namespace distpack {

// The first problem found: where it lies and what was stored against what was computed.
struct TProblem {
  // "file", "stub", "certificate table", "offset table", "setup data", "setup program" or
  // "file-data area"
  std::string Region;
  uint64_t At = 0;     // position in the file of what is wrong
  std::string Field;   // what is wrong: a field, a block, a file
  std::string Stored;  // the value found in the file, when there is one
  std::string Computed;  // the value it should have, when there is one
  std::string What;    // the problem in words
};

struct TRegionInfo {
  std::string Name;
  uint64_t At;
  uint64_t Size;
};

struct TBlockInfo {
  uint32_t Index;
  uint64_t At;
  std::string Role;  // "setup header", "manifest" or "data block"
  TDataBlockHeader Header;
};

// Receives the findings in this order: FileSize, Stub, Resources, CertificateTable, Certificate for each entry
// of a certificate table within the file, Table, Regions, Block (Header after the first,
// Manifest after the first manifest block), Program, FileEntry for each entry, End.
class TInspectSink {
 public:
  virtual ~TInspectSink() = default;
  virtual void FileSize(const std::string& Path, uint64_t Size) = 0;
  // The processor the stub at the front is built for, from its ELF or PE header, and the mark
  // that makes it one of this project's stubs (Found false when it carries none).
  virtual void Stub(const TImageMachine& Machine, const TStubMark& Mark) = 0;
  // A Windows stub's resources: its types, version information and icons.
  virtual void Resources(const TResourceListing& Listing) = 0;
  // What the PE header says of a certificate table, and where the distribution file ends by
  // the loader's rule.
  virtual void CertificateTable(const TDistributionEnd& End) = 0;
  virtual void Certificate(const TWinCertificate& Entry) = 0;
  virtual void Table(uint64_t At, const TOffsetTable& OffsetTable) = 0;
  virtual void Regions(const std::vector<TRegionInfo>& List) = 0;
  virtual void Block(const TBlockInfo& Info) = 0;
  virtual void Header(const std::vector<std::string>& Strings, uint32_t FixedBytes, bool DisablePrompt) = 0;
  virtual void Manifest(const manifest::TPreamble& Preamble) = 0;
  // The setup program as inflated, and what kind of program its first bytes make it.
  virtual void Program(uint64_t InflatedSize, uint32_t Adler, const TImageMachine& Image) = 0;
  // An entry of the manifest; a file's once its bytes were inflated and checked.
  virtual void FileEntry(const manifest::TEntry& Entry) = 0;
  // Problem is null when the file is sound.
  virtual void End(const TProblem* Problem) = 0;
};

// 0 when the file is sound, 1 after the first problem. Needs the platform's host installed.
int Inspect(const std::string& Path, TInspectSink& Sink);

// A checksum as inspect writes it, in a problem's values and in both forms of the listing:
// "0x" and eight hex digits.
std::string Hex32(uint32_t Value);

}  // namespace distpack
