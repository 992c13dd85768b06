// The mark of this project's stubs, found in ELF and PE images made by hand (every field at the
// offset its format gives it, written here as a number), never read outside the image whatever
// its headers claim, and carried by the loader built here.
#include <gtest/gtest.h>

#include <string>

#include "payload/format.h"
#include "payload/stub_mark.h"
#include "tests/payload/stub_fixtures.h"
#include "writer/dist_writer.h"

namespace {

using namespace stub_fixtures;

// A read outside the bytes fails the test, and is answered with 0xEE bytes.
struct TChecked {
  const TBytes* Bytes;
  bool Outside = false;
};
void ReadChecked(void* context, uint32_t pos, uint8_t* buffer, uint32_t count) {
  TChecked& c = *static_cast<TChecked*>(context);
  if (uint64_t{pos} + count > c.Bytes->size()) {
    c.Outside = true;
    std::fill(buffer, buffer + count, 0xEE);
    return;
  }
  std::copy(c.Bytes->begin() + pos, c.Bytes->begin() + pos + count, buffer);
}

TStubMark MarkOf(const TBytes& b) {
  TChecked checked{&b};
  const TStubMark m = ReadStubMark({static_cast<uint32_t>(b.size()), ReadChecked, &checked});
  EXPECT_FALSE(checked.Outside) << "a read outside the image";
  return m;
}

// A note of another owner, sized name then descriptor, each padded to Pad bytes.
TBytes OtherNote(const std::string& owner, size_t descriptor, size_t pad) {
  const size_t name = (owner.size() + 1 + pad - 1) / pad * pad;
  TBytes b(12 + name + (descriptor + pad - 1) / pad * pad, 0x5a);
  PutLE32(b.data(), static_cast<uint32_t>(owner.size() + 1));
  PutLE32(b.data() + 4, static_cast<uint32_t>(descriptor));
  PutLE32(b.data() + 8, 3);
  std::fill(b.begin() + 12, b.begin() + 12 + static_cast<long>(name), 0);
  std::copy(owner.begin(), owner.end(), b.begin() + 12);
  return b;
}

TBytes Cat(const TBytes& a, const TBytes& b) {
  TBytes both(a.size() + b.size());
  std::copy(a.begin(), a.end(), both.begin());
  std::copy(b.begin(), b.end(), both.begin() + static_cast<long>(a.size()));
  return both;
}

TEST(StubMark, TheMarkIsFoundInEveryClassAndByteOrderAndBehindOtherNotes) {
  const TBytes mark = MarkNote("1.22.333");
  struct TCase {
    const char* Name;
    TBytes Image;
  } cases[] = {
      {"ELF64, little-endian", ElfStub(62, true, false, mark)},
      {"ELF32, little-endian", ElfStub(3, false, false, mark)},
      {"ELF64, big-endian", ElfStub(183, true, true, MarkNote("1.22.333", true))},
      {"ELF32, big-endian", ElfStub(40, false, true, MarkNote("1.22.333", true))},
      {"ELF, behind a build-id note", ElfStub(62, true, false, Cat(OtherNote("GNU", 20, 4), mark))},
      // An 8-aligned segment pads the 4-byte name "GNU" to 8: a reader padding to 4 misses the mark.
      {"ELF, 8-aligned, behind a property note", ElfStub(62, true, false, Cat(OtherNote("GNU", 16, 8), mark), 8)},
      {"PE", PeStub(0x8664, ".slmark", mark)},
  };
  for (const TCase& c : cases) {
    const TStubMark m = MarkOf(c.Image);
    EXPECT_TRUE(m.Found) << c.Name;
    EXPECT_EQ(std::string(m.Version), "1.22.333") << c.Name;
  }
}

TEST(StubMark, AnythingButTheWholeMarkIsNoMark) {
  auto note = [](size_t at, uint8_t value) {
    TBytes n = MarkNote();
    n[at] = value;
    return n;
  };
  TBytes noNote = ElfStub(62);
  noNote[64] = 1;  // p_type PT_LOAD
  TBytes tableBeyond = ElfStub(62);
  PutLE32(tableBeyond.data() + 32, 0xFFFFFF00u);  // e_phoff
  TBytes manyHeaders = noNote;
  PutLE16(manyHeaders.data() + 56, 0xFFFF);  // e_phnum, the table running beyond the file
  TBytes segmentBeyond = ElfStub(62);
  PutLE32(segmentBeyond.data() + 96, 0x7FFFFFFF);  // p_filesz
  TBytes shortEntries = ElfStub(62);
  PutLE16(shortEntries.data() + 54, 55);  // e_phentsize below a program header's size
  TBytes noSection = PeStub(0x8664);
  PutLE16(noSection.data() + 0x46, 0);
  TBytes sectionBeyond = PeStub(0x8664);
  PutLE32(sectionBeyond.data() + 0x148 + 20, 0xFFFFFFF0u);  // PointerToRawData
  TBytes shortSection = PeStub(0x8664);
  PutLE32(shortSection.data() + 0x148 + 8, 39);  // VirtualSize
  TBytes manySections = PeStub(0x8664);
  PutLE16(manySections.data() + 0x46, 0xFFFF);
  PutLE32(manySections.data() + 0x148, 0);  // the first section is not the mark's; the rest lie beyond
  const TBytes huge = Cat(TBytes{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0}, MarkNote());
  struct TCase {
    const char* Name;
    TBytes Image;
  } cases[] = {
      {"an empty file", {}},
      {"a bare file", TBytes(4000, 0x5a)},
      {"the owner in another case", ElfStub(62, true, false, note(12 + 10, 'R'))},
      {"another type", ElfStub(62, true, false, note(8, 2))},
      {"another descriptor size", ElfStub(62, true, false, note(4, 20))},
      {"a version with a control byte", ElfStub(62, true, false, note(24 + 1, 0x1b))},
      {"an empty version", ElfStub(62, true, false, note(24, 0))},
      {"a version without its NUL", ElfStub(62, true, false, MarkNote("0123456789abcdef"))},
      {"a byte behind the version's NUL", ElfStub(62, true, false, note(24 + 15, 'x'))},
      {"notes whose sizes run beyond everything", ElfStub(62, true, false, huge)},
      {"no PT_NOTE segment", noNote},
      {"program headers beyond the file", tableBeyond},
      {"more program headers than the file holds", manyHeaders},
      {"a segment beyond the file", segmentBeyond},
      {"program headers shorter than their fields", shortEntries},
      {"a byte order that is neither", [] { TBytes b = ElfStub(62); b[5] = 3; return b; }()},
      {"a PE section of another name", PeStub(0x8664, ".slmarl")},
      {"a PE image without sections", noSection},
      {"a PE section beyond the file", sectionBeyond},
      {"a PE section shorter than the mark", shortSection},
      {"more PE sections than the file holds", manySections},
  };
  for (const TCase& c : cases) {
    const TStubMark m = MarkOf(c.Image);
    EXPECT_FALSE(m.Found) << c.Name;
    EXPECT_EQ(std::string(m.Version), "") << c.Name;
  }
}

TEST(StubMark, AnImageCutAnywhereIsReadWithinItsBytes) {
  for (const TBytes& whole : {ElfStub(62, true, false, MarkNote(), 4, 0x100 + 40), ElfStub(3, false, false, MarkNote(), 4, 0x100 + 40),
                              PeStub(0x8664, ".slmark", MarkNote(), 0x200 + 40)}) {
    for (size_t size = 0; size <= whole.size(); ++size) {
      const TStubMark m = MarkOf(TBytes(whole.begin(), whole.begin() + static_cast<long>(size)));
      EXPECT_EQ(m.Found, size == whole.size()) << size;
    }
  }
}

TEST(StubMark, TheLoaderBuiltHereCarriesTheProjectsVersion) {
  const TBytes loader = writer::ReadFileBytes(LOADER_PATH);
  const TStubMark m = MarkOf(loader);
  EXPECT_TRUE(m.Found);
  EXPECT_EQ(std::string(m.Version), LOADER_VERSION);
}

}  // namespace
