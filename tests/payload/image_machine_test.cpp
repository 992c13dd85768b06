// What a program is and the processor it is built for, from ELF and PE headers and scripts made
// by hand (every field at the offset its format gives it, written here as a number) and from the
// loader built here.
#include <gtest/gtest.h>

#include <string>

#include "payload/format.h"
#include "payload/image_machine.h"
#include "tests/payload/pe_fixtures.h"
#include "writer/dist_writer.h"

namespace {

using namespace pe_fixtures;

TImageMachine MachineOf(const TBytes& b) {
  return ReadImageMachine(ImageBytesOf(b.data(), static_cast<uint32_t>(b.size())));
}

// An ELF header as far as e_machine (at 18), in the byte order `data` names (EI_DATA, at 5).
TBytes Elf(uint8_t data, uint8_t first, uint8_t second, size_t size = 64) {
  TBytes b(size, 0);
  const uint8_t head[] = {0x7f, 'E', 'L', 'F', 2, data};
  for (size_t i = 0; i < sizeof head && i < size; ++i) b[i] = head[i];
  if (size > 19) b[18] = first, b[19] = second;
  return b;
}

// A PE32+ image's headers with Machine (at 0x44, behind "PE\0\0" at 0x40) set.
TBytes Pe(uint16_t machine) {
  TBytes b = Headers(kPe32Plus);
  PutLE16(b.data() + 0x44, machine);
  return b;
}

TEST(ImageMachine, EachHeaderNamesItsProcessor) {
  using F = TImageFormat;
  TBytes mzOnly(64, 0);
  mzOnly[0] = 'M', mzOnly[1] = 'Z';
  struct TCase {
    const char* Name;
    TBytes Image;
    TImageFormat Format;
    uint16_t Machine;
    std::string Processor;
  } cases[] = {
      {"an empty file", {}, F::None, 0, "unknown"},
      {"a bare file", TBytes(64, 0x5a), F::None, 0, "unknown"},
      {"ELF, aarch64", Elf(1, 183, 0), F::Elf, 183, "aarch64"},
      {"ELF, x86-64", Elf(1, 62, 0), F::Elf, 62, "x86-64"},
      {"ELF, i386", Elf(1, 3, 0), F::Elf, 3, "i386"},
      {"ELF, arm", Elf(1, 40, 0), F::Elf, 40, "arm"},
      {"ELF, RISC-V: not one of the names", Elf(1, 243, 0), F::Elf, 243, "unknown"},
      {"ELF, big-endian aarch64", Elf(2, 0, 183), F::Elf, 183, "aarch64"},
      {"ELF, a byte order that is neither", Elf(0, 183, 0), F::Elf, 0, "unknown"},
      {"ELF, cut short inside e_machine", Elf(1, 183, 0, 19), F::None, 0, "unknown"},
      {"ELF, e_machine the last bytes", Elf(1, 183, 0, 20), F::Elf, 183, "aarch64"},
      {"PE, x86-64", Pe(0x8664), F::Pe, 0x8664, "x86-64"},
      {"PE, aarch64", Pe(0xaa64), F::Pe, 0xaa64, "aarch64"},
      {"PE, i386", Pe(0x14c), F::Pe, 0x14c, "i386"},
      {"PE, Thumb-2", Pe(0x1c4), F::Pe, 0x1c4, "arm"},
      {"PE, Machine 0", Pe(0), F::Pe, 0, "unknown"},
      {"MZ without a PE header", mzOnly, F::None, 0, "unknown"},
      {"a #! script", {'#', '!', '/', 'b', 'i', 'n', '/', 's', 'h', '\n'}, F::Script, 0, "unknown"},
      {"#! alone", {'#', '!'}, F::Script, 0, "unknown"},
      {"a lone #", {'#'}, F::None, 0, "unknown"},
      {"a script without its #!", {'e', 'c', 'h', 'o', ' ', 'x', '\n'}, F::None, 0, "unknown"},
  };
  for (const TCase& c : cases) {
    const TImageMachine m = MachineOf(c.Image);
    EXPECT_EQ(m.Format, c.Format) << c.Name;
    EXPECT_EQ(m.Machine, c.Machine) << c.Name;
    EXPECT_EQ(m.Processor, c.Processor) << c.Name;
  }
}

// What the build's compiler targets, by its own predefined names.
const char* ThisProcessor() {
#if defined(__x86_64__)
  return "x86-64";
#elif defined(__aarch64__)
  return "aarch64";
#elif defined(__i386__)
  return "i386";
#elif defined(__arm__)
  return "arm";
#else
  return "unknown";
#endif
}

TEST(ImageMachine, TheLoaderBuiltHereIsNamedForTheProcessorItWasBuiltFor) {
  const TBytes loader = writer::ReadFileBytes(LOADER_PATH);
  const TImageMachine m = MachineOf(loader);
#ifdef _WIN32
  EXPECT_EQ(m.Format, TImageFormat::Pe);
#else
  EXPECT_EQ(m.Format, TImageFormat::Elf);
#endif
  EXPECT_EQ(m.Processor, std::string(ThisProcessor()));
}

}  // namespace
