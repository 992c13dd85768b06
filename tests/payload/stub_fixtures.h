// Small stubs made by hand that carry the mark of this project's stubs (payload/stub_mark.h):
// an ELF image whose one program header is a PT_NOTE segment holding the note, and a PE image
// whose one section is the mark's. Every field stands at the offset its format gives it,
// written here as a number, so that a wrong constant in the reader shows. They stand in for
// the real loader wherever a test needs a stub that distpack accepts but not a loader that
// runs.
#pragma once

#include <algorithm>
#include <cstdint>
#include <string>

#include "payload/format.h"
#include "tests/payload/pe_fixtures.h"
#include "tests/payload/resource_fixtures.h"
#include "writer/dist_writer.h"

namespace stub_fixtures {

using writer::TBytes;

// The mark's 40 bytes: name size 12, descriptor size 16, type 1, "SetupLoader\0", the version
// NUL-padded to 16 bytes; the three sizes in the byte order Big says.
inline void Put(TBytes& b, size_t at, uint64_t v, size_t bytes, bool big) {
  for (size_t i = 0; i < bytes; ++i) b[at + (big ? bytes - 1 - i : i)] = static_cast<uint8_t>(v >> (8 * i));
}

inline TBytes MarkNote(const std::string& version = "0.1.0", bool big = false) {
  TBytes b(40, 0);
  Put(b, 0, 12, 4, big);
  Put(b, 4, 16, 4, big);
  Put(b, 8, 1, 4, big);
  const std::string owner = "SetupLoader";
  std::copy(owner.begin(), owner.end(), b.begin() + 12);
  std::copy(version.begin(), version.begin() + static_cast<long>(std::min<size_t>(version.size(), 16)), b.begin() + 24);
  return b;
}

// An ELF executable of the given class (64 or 32 bits), byte order and e_machine, with one
// program header, a PT_NOTE segment at 0x100 of the notes given (by default the mark alone),
// aligned to Align; Size bytes in all.
inline TBytes ElfStub(uint16_t machine, bool wide = true, bool big = false, const TBytes& notes = MarkNote(),
                      uint64_t align = 4, size_t size = 3000) {
  TBytes b(size, 0);
  const uint8_t ident[] = {0x7f, 'E', 'L', 'F', static_cast<uint8_t>(wide ? 2 : 1), static_cast<uint8_t>(big ? 2 : 1), 1};
  std::copy(std::begin(ident), std::end(ident), b.begin());
  Put(b, 16, 2, 2, big);        // e_type: an executable
  Put(b, 18, machine, 2, big);  // e_machine
  Put(b, 20, 1, 4, big);        // e_version
  const size_t ph = wide ? 64 : 52, noteAt = 0x100;
  if (wide) {
    Put(b, 32, ph, 8, big);  // e_phoff
    Put(b, 52, 64, 2, big);  // e_ehsize
    Put(b, 54, 56, 2, big);  // e_phentsize
    Put(b, 56, 1, 2, big);   // e_phnum
    Put(b, ph + 0, 4, 4, big);  // p_type: PT_NOTE
    Put(b, ph + 8, noteAt, 8, big);
    Put(b, ph + 32, notes.size(), 8, big);
    Put(b, ph + 48, align, 8, big);
  } else {
    Put(b, 28, ph, 4, big);
    Put(b, 40, 52, 2, big);
    Put(b, 42, 32, 2, big);
    Put(b, 44, 1, 2, big);
    Put(b, ph + 0, 4, 4, big);
    Put(b, ph + 4, noteAt, 4, big);
    Put(b, ph + 16, notes.size(), 4, big);
    Put(b, ph + 28, align, 4, big);
  }
  std::copy(notes.begin(), notes.end(), b.begin() + noteAt);
  return b;
}

// A PE32+ image with Machine (at 0x44), one section (NumberOfSections at 0x46) whose header
// stands behind the optional header at 0x148: its name, VirtualSize 40, SizeOfRawData 0x200 and
// PointerToRawData 0x200, where the note is; Size bytes in all.
inline TBytes PeStub(uint16_t machine, const std::string& name = ".slmark", const TBytes& note = MarkNote(),
                     size_t size = 3000) {
  const TBytes headers = pe_fixtures::Headers(pe_fixtures::kPe32Plus);
  TBytes b(size, 0);
  std::copy(headers.begin(), headers.end(), b.begin());
  PutLE16(b.data() + 0x44, machine);
  PutLE16(b.data() + 0x46, 1);
  for (size_t i = 0; i < name.size() && i < 8; ++i) b[0x148 + i] = static_cast<uint8_t>(name[i]);
  PutLE32(b.data() + 0x148 + 8, 40);
  PutLE32(b.data() + 0x148 + 16, 0x200);
  PutLE32(b.data() + 0x148 + 20, 0x200);
  std::copy(note.begin(), note.end(), b.begin() + 0x200);
  return b;
}

// A PE32+ image as the Windows loader is laid out, for the tests that build distribution files
// with it: .text, the mark's section .slmark, a resource section with a manifest, the base
// relocations last (tests/payload/resource_fixtures.h).
inline TBytes WindowsStub(uint16_t machine) {
  resource_fixtures::TImageParts parts = resource_fixtures::Parts(resource_fixtures::ManifestTree(0x3000));
  parts.Before = {{".slmark", MarkNote()}};
  parts.Machine = machine;
  return resource_fixtures::TinyImage(parts);
}

// e_machine and Machine of the processor this test was built for.
#if defined(__aarch64__)
constexpr uint16_t kElfMachine = 183, kPeMachine = 0xaa64;
#else
constexpr uint16_t kElfMachine = 62, kPeMachine = 0x8664;
#endif

}  // namespace stub_fixtures
