// Fuzz target: any bytes as the loader's own file, read for its PE headers, its certificate
// table's entries, where a signed distribution file ends and the stub's mark; then the loader's
// reading of the offset table by that rule. Nothing may be read outside the bytes (such a read aborts here),
// and what is found must hold together. Seeds: tests/fuzz/corpus/pe_fuzz/.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "host/fake/fake_host.h"
#include "host/file_services.h"
#include "payload/format.h"
#include "payload/offset_table.h"
#include "payload/pe_format.h"
#include "payload/pe_image.h"
#include "payload/stub_mark.h"
#include "runtime/exceptions.h"

namespace {

struct TView {
  const uint8_t* Data;
  size_t Size;
};

void ReadChecked(void* context, uint32_t pos, uint8_t* buffer, uint32_t count) {
  const TView& v = *static_cast<TView*>(context);
  if (uint64_t{pos} + count > v.Size) std::abort();
  std::memcpy(buffer, v.Data + pos, count);
}

void Require(bool holds) {
  if (!holds) std::abort();
}

struct TEntries {
  uint32_t TableEnd;
  uint64_t NextAt;
};

void CheckEntry(const TWinCertificate& e, void* context) {
  TEntries& s = *static_cast<TEntries*>(context);
  Require(e.At >= s.NextAt && e.Length >= pe::WinCertificateHeaderSize && uint64_t{e.At} + e.Length <= s.TableEnd);
  s.NextAt = uint64_t{e.At} + e.Length;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > Max32) return 0;
  TView view{data, size};
  const TImageBytes image{static_cast<uint32_t>(size), ReadChecked, &view};

  const TDistributionEnd e = FindDistributionEnd(image);
  const TCertificateDirectory& d = e.Certificates;
  Require(e.FileSize == size);
  Require(e.Signed == d.ClosesFile(e.FileSize));
  if (!e.Signed) Require(e.Found && e.End == size);
  if (e.Signed) Require(e.End <= d.Offset && d.Offset - e.End <= pe::MaxSigningPadding);
  if (e.Signed && e.Found) {
    Require(e.End >= OffsetTableSize);
    for (uint32_t i = e.End; i < d.Offset; ++i) Require(data[i] == 0);
    const uint8_t* table = data + e.End - OffsetTableSize;
    Require(std::memcmp(table, OffsetTableID, sizeof OffsetTableID) == 0 &&
            GetLE32(table + offset_table_field::TotalSize) == e.End);
  }

  TEntries entries{d.Offset + d.Size, d.Offset};
  const TCertificateWalk walk = WalkCertificateTable(image, d, CheckEntry, &entries);
  Require((walk.Fault == TCertificateFault::OutsideFile) == (!d.Empty() && !d.WithinFile(e.FileSize)));

  // The stub's mark, looked for in the PE sections (and an ELF's notes) of the same bytes: a
  // mark found names a version of text.
  const TStubMark mark = ReadStubMark(image);
  Require(mark.Found == (mark.Version[0] != '\0'));
  for (char c : mark.Version) Require(c == '\0' || (c >= 0x20 && c <= 0x7E));

  // The loader's reader over the same bytes agrees with the rule.
  TFakeHost host;
  THostScope scope(host);
  host.Files["dist"].assign(data, data + size);
  TFileChannel f;
  OpenForRead(f, "dist");
  try {
    TOffsetTable t{};
    if (ReadOffsetTable(f, t)) Require(e.Found && t.TotalSize == e.End);
  } catch (const Exception&) {
    // A file shorter than the table: the read there fails, as it must.
    Require(e.End < OffsetTableSize);
  }
  CloseChannel(f);
  Require(host.OpenHandles() == 0);
  return 0;
}
