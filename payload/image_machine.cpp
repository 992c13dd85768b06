// Portable: no platform calls.
#include "payload/image_machine.h"

#include <cstring>

#include "payload/elf_format.h"
#include "payload/format.h"
#include "payload/pe_format.h"

namespace {

const char* ElfProcessor(uint16_t machine) {
  switch (machine) {
    case elf::MachineX86_64: return "x86-64";
    case elf::MachineAarch64: return "aarch64";
    case elf::Machine386: return "i386";
    case elf::MachineArm: return "arm";
    default: return "unknown";
  }
}

const char* PeProcessor(uint16_t machine) {
  switch (machine) {
    case pe::MachineAmd64: return "x86-64";
    case pe::MachineArm64: return "aarch64";
    case pe::MachineI386: return "i386";
    case pe::MachineArm:
    case pe::MachineThumb:
    case pe::MachineArmNt: return "arm";
    default: return "unknown";
  }
}

}  // namespace

TImageMachine ReadImageMachine(const TImageBytes& Image) {
  TImageMachine m;
  if (Image.Size >= sizeof ScriptMagic) {
    uint8_t head[sizeof ScriptMagic];
    Image.ReadAt(Image.Context, 0, head, sizeof head);
    if (std::memcmp(head, ScriptMagic, sizeof ScriptMagic) == 0) {
      m.Format = TImageFormat::Script;
      return m;
    }
  }
  if (Image.Size >= elf::MachineEnd) {
    uint8_t head[elf::MachineEnd];
    Image.ReadAt(Image.Context, 0, head, sizeof head);
    if (std::memcmp(head + elf::ident_field::Magic, elf::Magic, sizeof elf::Magic) == 0) {
      const uint8_t* p = head + elf::header_field::Machine;
      m.Format = TImageFormat::Elf;
      switch (head[elf::ident_field::Data]) {
        case elf::DataLittle:
          m.Machine = GetLE16(p);
          m.Processor = ElfProcessor(m.Machine);
          break;
        case elf::DataBig:
          m.Machine = static_cast<uint16_t>(p[0] << 8 | p[1]);
          m.Processor = ElfProcessor(m.Machine);
          break;
        default:
          break;
      }
      return m;
    }
  }
  const TPeHeaders pe = ReadPeHeaders(Image);
  if (pe.Found) {
    m.Format = TImageFormat::Pe;
    m.Machine = pe.Machine;
    m.Processor = PeProcessor(pe.Machine);
  }
  return m;
}
