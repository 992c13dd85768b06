// Portable: no platform calls.
#include "loader/stub_mark.h"

#include "payload/stub_mark.h"

// The project's version, from the build.
constexpr char LoaderVersion[] = LOADER_VERSION;
static_assert(sizeof LoaderVersion <= StubMarkVersionSize, "the version fits the mark's descriptor with its NUL");

// An ELF stub's section is a note section (".note" makes the assembler give it that type), which
// the linker places in a PT_NOTE segment; a PE stub's is a read-only data section of its own.
#ifdef _WIN32
#define LOADER_MARK_SECTION STUB_MARK_PE_SECTION
#else
#define LOADER_MARK_SECTION STUB_MARK_ELF_SECTION
#endif

namespace {

constexpr TStubMarkNote MakeStubMark() {
  TStubMarkNote n{StubMarkOwnerSize, StubMarkVersionSize, StubMarkTypeVersion, {}, {}};
  for (uint32_t i = 0; i < StubMarkOwnerSize; ++i) n.Name[i] = StubMarkOwner[i];
  for (uint32_t i = 0; i < sizeof LoaderVersion; ++i) n.Version[i] = LoaderVersion[i];
  return n;
}

}  // namespace

extern const TStubMarkNote StubMark;
__attribute__((section(LOADER_MARK_SECTION), aligned(4))) const TStubMarkNote StubMark = MakeStubMark();

void KeepStubMark() {
  // A read the compiler must make: the object, and so its section, stays in the program.
  const volatile char* first = &StubMark.Name[0];
  static_cast<void>(*first);
}
