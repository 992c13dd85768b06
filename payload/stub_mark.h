// Portable: no platform calls.
//
// The mark every stub of this project carries, so that distpack can tell one of ours from any
// other program: a note in the ELF note format (the sizes of the owner's name and of the
// descriptor, the type, then the name and the descriptor), owned by "SetupLoader", whose
// descriptor is the loader's version as text. An ELF stub holds it in the section
// StubMarkElfSection, which the linker places in a PT_NOTE segment; a PE stub in a section of
// its own, StubMarkPeSection, which neither a signing tool (it appends behind the sections) nor
// a rewrite of the resources (.rsrc) touches. Linkers keep both: the loader reads the mark
// (loader/stub_mark.cpp). The numbers of both formats are in payload/elf_format.h and
// payload/pe_format.h.
#pragma once

#include <cstdint>

#include "payload/pe_image.h"

// The owner's name with its NUL, as a note stores it.
constexpr char StubMarkOwner[] = "SetupLoader";
constexpr uint32_t StubMarkOwnerSize = sizeof StubMarkOwner;
// The note's type: its descriptor is the loader's version.
constexpr uint32_t StubMarkTypeVersion = 1;
// The descriptor: the version text ("0.1.0"), NUL-padded to this many bytes; at most one less
// are text.
constexpr uint32_t StubMarkVersionSize = 16;

// The sections, also as literals for the compiler's section attribute (loader/stub_mark.cpp).
#define STUB_MARK_ELF_SECTION ".note.setup-loader"
#define STUB_MARK_PE_SECTION ".slmark"
constexpr char StubMarkElfSection[] = STUB_MARK_ELF_SECTION;
constexpr char StubMarkPeSection[] = STUB_MARK_PE_SECTION;
static_assert(sizeof StubMarkPeSection <= 8, "a PE image's section name holds 8 bytes");

// The note as the stub carries it: every size is a multiple of 4, so nothing pads it. Its
// integers are in the byte order of the stub's processor (an ELF note's), for a PE stub
// little-endian.
struct TStubMarkNote {
  uint32_t NameSize;
  uint32_t DescriptorSize;
  uint32_t Type;
  char Name[StubMarkOwnerSize];
  char Version[StubMarkVersionSize];
};
constexpr uint32_t StubMarkNoteSize = 12 + StubMarkOwnerSize + StubMarkVersionSize;
static_assert(sizeof(TStubMarkNote) == StubMarkNoteSize && StubMarkOwnerSize % 4 == 0, "the note needs no padding");

struct TStubMark {
  bool Found = false;
  // The version the mark names: printable ASCII, NUL-terminated; empty when none was found.
  char Version[StubMarkVersionSize] = {};
};

// Looks for the mark in an ELF image's PT_NOTE segments or in a PE image's section
// StubMarkPeSection. Whatever the headers claim, only fixed-size buffers are used and nothing
// outside the image is read; an image that is neither, holds no such note, or holds one whose
// version is not text, has no mark. Only a read that Image cannot satisfy raises.
TStubMark ReadStubMark(const TImageBytes& Image);
