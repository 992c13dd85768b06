// The PE headers of the loader's own file and where they say a signed distribution file ends,
// over small images made by hand (tests/payload/pe_fixtures.h).
#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "host/fake/fake_host.h"
#include "host/file_services.h"
#include "payload/format.h"
#include "payload/offset_table.h"
#include "payload/pe_image.h"
#include "tests/payload/pe_fixtures.h"
#include "writer/zlib_stream.h"

namespace {

using namespace pe_fixtures;

TCertificateDirectory DirectoryOf(const TBytes& b) {
  return ReadCertificateDirectory(ImageBytesOf(b.data(), static_cast<uint32_t>(b.size())));
}

TEST(PeImage, TheCertificateDirectoryOfEachHeaderShape) {
  TBytes elf(64, 0);
  elf[0] = 0x7f, elf[1] = 'E', elf[2] = 'L', elf[3] = 'F';
  TBytes mzOnly(64, 0);
  mzOnly[0] = 'M', mzOnly[1] = 'Z';
  auto with32 = [](TBytes b, size_t at, uint32_t v) {
    PutLE32(b.data() + at, v);
    return b;
  };
  auto with16 = [](TBytes b, size_t at, uint16_t v) {
    PutLE16(b.data() + at, v);
    return b;
  };
  auto cut = [](TBytes b, size_t size) {
    b.resize(size);
    return b;
  };
  const TBytes pe32 = Headers(kPe32), plus = Headers(kPe32Plus);
  const TBytes pe32Table = WithDirectory(pe32, kPe32, 8, 16), plusTable = WithDirectory(plus, kPe32Plus, 8, 16);
  const auto lastFour = static_cast<uint32_t>(plus.size() - 4);
  struct TCase {
    const char* Name;
    TBytes Image;
    TPeKind Kind;
    bool Present;
    uint32_t Offset, Size;
  } cases[] = {
      {"an empty file", {}, TPeKind::None, false, 0, 0},
      {"an ELF stub", elf, TPeKind::None, false, 0, 0},
      {"MZ, shorter than a DOS header", cut(mzOnly, 63), TPeKind::None, false, 0, 0},
      {"MZ, e_lfanew 0: no PE signature", mzOnly, TPeKind::None, false, 0, 0},
      {"e_lfanew beyond the file", with32(plus, 0x3c, 0xfffffff0), TPeKind::None, false, 0, 0},
      {"e_lfanew leaving room for the signature alone", with32(plus, 0x3c, lastFour), TPeKind::None, false, 0, 0},
      {"PE\\0\\1 for a signature", with16(plus, 0x42, 0x100), TPeKind::None, false, 0, 0},
      {"a ROM image's magic 0x107", with16(plus, kMagic, 0x107), TPeKind::None, false, 0, 0},
      {"PE32, directory 4 empty", pe32, TPeKind::Pe32, true, 0, 0},
      {"PE32+, directory 4 empty", plus, TPeKind::Pe32Plus, true, 0, 0},
      {"PE32 with a table", WithDirectory(pe32, kPe32, 0x1000, 0x5a8), TPeKind::Pe32, true, 0x1000, 0x5a8},
      {"PE32+ with a table", WithDirectory(plus, kPe32Plus, 0x7b810, 0x598), TPeKind::Pe32Plus, true, 0x7b810, 0x598},
      {"PE32+ with 4 data directories", with32(plusTable, 0xc4, 4), TPeKind::Pe32Plus, false, 0, 0},
      {"PE32 with 5 data directories", with32(pe32Table, 0xb4, 5), TPeKind::Pe32, true, 8, 16},
      {"PE32+ whose optional header ends 1 byte short of directory 4's end", with16(plusTable, kSizeOfOptionalHeader, 0x97),
       TPeKind::Pe32Plus, false, 0, 0},
      {"PE32+ cut right behind directory 4, its optional header saying so",
       cut(with16(plusTable, kSizeOfOptionalHeader, 0x98), 0xf0), TPeKind::Pe32Plus, true, 8, 16},
      {"PE32+ cut 1 byte inside directory 4", cut(plusTable, 0xef), TPeKind::Pe32Plus, false, 0, 0},
      {"PE32 cut right behind directory 4", cut(pe32Table, 0xe0), TPeKind::Pe32, true, 8, 16},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    const TCertificateDirectory d = DirectoryOf(c.Image);
    EXPECT_EQ(d.Kind, c.Kind);
    EXPECT_EQ(d.Present, c.Present);
    EXPECT_EQ(d.Offset, c.Offset);
    EXPECT_EQ(d.Size, c.Size);
  }
}

// An offset table for a distribution file of totalSize bytes. Offset1 is 0x100: the table's
// own last two bytes are zero, as in every distribution file whose file-data area begins below
// 16 MiB.
TBytes OffsetTableBytes(uint32_t totalSize) {
  TOffsetTable table{};
  std::copy(std::begin(OffsetTableID), std::end(OffsetTableID), table.ID);
  table.TotalSize = totalSize;
  table.Offset1 = 0x100;
  TBytes t(OffsetTableSize);
  EncodeOffsetTable(table, t.data());
  return t;
}

// An unsigned distribution file of size bytes: headers, filler up to the offset table, and the
// table.
TBytes Unsigned(TBytes headers, uint32_t size) {
  headers.resize(size - OffsetTableSize, 0xa5);
  const TBytes table = OffsetTableBytes(size);
  headers.insert(headers.end(), table.begin(), table.end());
  return headers;
}

struct TSigned {
  TBytes File;
  uint32_t DistSize;
};

// The unsigned file of distSize bytes with layout l's headers, signed.
TSigned Signed(const TLayout& l, uint32_t distSize, std::optional<TBytes> padding = std::nullopt,
               const TBytes& certificates = kCertificate) {
  return {SignLikeATool(Unsigned(Headers(l), distSize), l, padding, certificates), distSize};
}

// What the loader's reader makes of the file: the table found, and what FindDistributionEnd said.
struct TRead {
  bool Accepted;
  TDistributionEnd End;
};

TRead ReadAsLoader(TFakeHost& host, const TBytes& file) {
  THostScope scope(host);
  host.Files["dist"] = file;
  TFileChannel f;
  OpenForRead(f, "dist");
  TOffsetTable t{};
  const bool accepted = ReadOffsetTable(f, t);
  const TDistributionEnd end = FindDistributionEnd(ImageBytesOf(f, FileSizeOf(f)));
  CloseChannel(f);
  return {accepted, end};
}

TRead ReadAsLoader(const TBytes& file) {
  TFakeHost host;
  return ReadAsLoader(host, file);
}

TEST(PeImage, ASignedFileEndsBeforeItsPaddingWhateverItsSizeModulo8) {
  for (const TLayout* l : {&kPe32, &kPe32Plus}) {
    for (uint32_t distSize = 0x200; distSize < 0x208; ++distSize) {
      SCOPED_TRACE(std::string(l->Name) + ", " + std::to_string(distSize) + " bytes");
      const TSigned s = Signed(*l, distSize);
      const TRead r = ReadAsLoader(s.File);
      EXPECT_TRUE(r.Accepted);
      EXPECT_TRUE(r.End.Signed);
      EXPECT_TRUE(r.End.Found);
      EXPECT_EQ(r.End.End, distSize);
      EXPECT_EQ(r.End.Padding(), (8 - distSize % 8) % 8);
      EXPECT_EQ(r.End.FileSize, s.File.size());
    }
  }
}

// Zero bytes at the end of the offset table are not padding: the end is the one whose table
// begins with the identifier and names that end, not the first non-zero byte.
TEST(PeImage, AnOffsetTableEndingInZeroBytesIsFoundBehindAnyPadding) {
  for (uint32_t padding = 0; padding <= 7; ++padding) {
    SCOPED_TRACE(padding);
    TSigned s = Signed(kPe32Plus, 0x300 - padding);
    // Offset1 0: the table's last four bytes are zero too.
    const size_t table = s.DistSize - OffsetTableSize;
    PutLE32(s.File.data() + table + offset_table_field::Offset1, 0);
    const TRead r = ReadAsLoader(s.File);
    EXPECT_TRUE(r.Accepted);
    EXPECT_EQ(r.End.End, s.DistSize);
  }
}

TEST(PeImage, WhatTheSignedRuleRefusesAndWhatTheExactSizeRuleStillTakes) {
  const TLayout& l = kPe32Plus;
  const TSigned sound = Signed(l, 0x203);  // 5 bytes of padding
  const uint32_t tableAt = 0x208;
  TBytes appended = sound.File;
  appended.push_back(0);
  TBytes cut = sound.File;
  cut.pop_back();
  TBytes nonZero = sound.File;
  nonZero[0x205] = 1;  // the middle one of the five
  TBytes wrongTotal = sound.File;
  PutLE32(wrongTotal.data() + 0x203 - OffsetTableSize + offset_table_field::TotalSize, 0x204);
  TBytes elf = Unsigned(TBytes(64, 0), 0x200);
  elf[0] = 0x7f, elf[1] = 'E', elf[2] = 'L', elf[3] = 'F';

  struct TCase {
    const char* Name;
    TBytes File;
    bool Accepted, Signed;
    uint32_t End;
  } cases[] = {
      {"signed, 5 zero bytes of padding", sound.File, true, true, 0x203},
      {"one byte appended after signing", appended, false, false, 0x208 + 16 + 1},
      {"the last byte of the certificate table cut off", cut, false, false, 0x208 + 15},
      {"a padding byte that is not zero", nonZero, false, true, tableAt},
      {"8 zero bytes before the table", Signed(l, 0x200, TBytes(8, 0)).File, false, true, 0x208},
      {"TotalSize naming another end", wrongTotal, false, true, tableAt},
      {"the certificate table closing the file from position 16",
       WithDirectory(Unsigned(Headers(l), 0x200), l, 16, 0x200 - 16), false, true, 16},
      {"an ELF stub", elf, true, false, 0x200},
      {"PE32+, directory 4 empty", Unsigned(Headers(l), 0x200), true, false, 0x200},
      {"PE32+, an offset but size 0", WithDirectory(Unsigned(Headers(l), 0x200), l, 0x200, 0), true, false, 0x200},
      // A stub signed before it was packed: its table stands inside the file.
      {"a table that does not end the file", WithDirectory(Unsigned(Headers(l), 0x300), l, 0x200, 0x40), true, false, 0x300},
      {"a table beyond the file", WithDirectory(Unsigned(Headers(l), 0x300), l, 0x2f0, 0x20), true, false, 0x300},
      // 0xffffff00 + 0x400 wraps to 0x300, the file's size, in 32 bits.
      {"a table whose end overflows 32 bits onto the file's size",
       WithDirectory(Unsigned(Headers(l), 0x300), l, 0xffffff00u, 0x400), true, false, 0x300},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    const TRead r = ReadAsLoader(c.File);
    EXPECT_EQ(r.Accepted, c.Accepted);
    EXPECT_EQ(r.End.Signed, c.Signed);
    EXPECT_EQ(r.End.Found, !c.Signed || c.Accepted);
    EXPECT_EQ(r.End.End, c.End);
  }
}

// The file's size is asked again once the table is read: a file that grew in between is not
// the one the rule was applied to, signed or not.
class TGrowingHost : public TFakeHost {
 public:
  TIoError Size(TFileHandle Handle, uint32_t& Size) override {
    const TIoError error = TFakeHost::Size(Handle, Size);
    if (++SizeCalls == 1) Files["dist"].push_back(0);
    return error;
  }
  int SizeCalls = 0;
};

TEST(PeImage, AFileThatGrowsAfterTheRuleWasAppliedIsRefused) {
  for (const TBytes& file : {Signed(kPe32, 0x201).File, Unsigned(Headers(kPe32Plus), 0x200)}) {
    EXPECT_TRUE(ReadAsLoader(file).Accepted);
    TGrowingHost host;
    EXPECT_FALSE(ReadAsLoader(host, file).Accepted);
    EXPECT_GE(host.SizeCalls, 2);
  }
}

struct TWalk {
  TCertificateWalk Result;
  std::vector<TWinCertificate> Entries;
};

TWalk Walk(const TBytes& file) {
  TWalk w;
  const TImageBytes image = ImageBytesOf(file.data(), static_cast<uint32_t>(file.size()));
  w.Result = WalkCertificateTable(
      image, ReadCertificateDirectory(image),
      [](const TWinCertificate& e, void* entries) { static_cast<std::vector<TWinCertificate>*>(entries)->push_back(e); },
      &w.Entries);
  return w;
}

TEST(PeImage, TheEntriesOfACertificateTable) {
  // The table stands at 0x208 in each of these.
  {
    const TWalk w = Walk(Signed(kPe32Plus, 0x203).File);
    EXPECT_EQ(w.Result.Fault, TCertificateFault::None);
    ASSERT_EQ(w.Entries.size(), 1u);
    EXPECT_EQ(w.Entries[0].At, 0x208u);
    EXPECT_EQ(w.Entries[0].Length, 16u);
    EXPECT_EQ(w.Entries[0].Revision, 0x200);
    EXPECT_EQ(w.Entries[0].CertificateType, 2);
  }
  {
    // An entry of 13 bytes, padded to 16, then the second one; the last one's padding may be
    // missing at the table's end.
    TBytes two = {13, 0, 0, 0, 0x00, 0x01, 0x01, 0x00, 1, 2, 3, 4, 5, 0, 0, 0, 9, 0, 0, 0, 0x00, 0x02, 0x02, 0x00, 7};
    const TWalk w = Walk(Signed(kPe32Plus, 0x203, std::nullopt, two).File);
    EXPECT_EQ(w.Result.Fault, TCertificateFault::None);
    ASSERT_EQ(w.Entries.size(), 2u);
    EXPECT_EQ(w.Entries[0].Length, 13u);
    EXPECT_EQ(w.Entries[0].Revision, 0x100);
    EXPECT_EQ(w.Entries[0].CertificateType, 1);
    EXPECT_EQ(w.Entries[1].At, 0x218u);
    EXPECT_EQ(w.Entries[1].Length, 9u);
  }
  struct TCase {
    const char* Name;
    TBytes Certificates;
    TCertificateFault Fault;
    uint32_t At;
    size_t Before;  // entries reported before the fault
  } cases[] = {
      {"dwLength shorter than the entry's header", {4, 0, 0, 0, 0, 2, 2, 0}, TCertificateFault::LengthTooShort, 0x208, 0},
      {"dwLength past the table", {17, 0, 0, 0, 0, 2, 2, 0, 1, 2, 3, 4, 5, 6, 7, 8}, TCertificateFault::PastTableEnd, 0x208, 0},
      {"4 bytes left behind an entry", {8, 0, 0, 0, 0, 2, 2, 0, 1, 2, 3, 4}, TCertificateFault::HeaderCut, 0x210, 1},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    const TWalk w = Walk(Signed(kPe32Plus, 0x203, std::nullopt, c.Certificates).File);
    EXPECT_EQ(w.Result.Fault, c.Fault);
    EXPECT_EQ(w.Result.Entry.At, c.At);
    EXPECT_EQ(w.Entries.size(), c.Before);
  }
  // A directory pointing beyond the file is not walked.
  const TWalk beyond = Walk(WithDirectory(Headers(kPe32Plus), kPe32Plus, 0x100, 0x100));
  EXPECT_EQ(beyond.Result.Fault, TCertificateFault::OutsideFile);
  EXPECT_TRUE(beyond.Entries.empty());
}

}  // namespace
