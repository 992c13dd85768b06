// Portable: no platform calls.
//
// The few numbers of the ELF format that distpack reads: the identification bytes and
// e_machine, which name the processor a program is built for, and the program headers as far
// as the PT_NOTE segments, where a stub carries its mark (payload/stub_mark.h). Both classes
// (32 and 64 bits) put e_machine at the same place; every field behind the identification is
// in the byte order that the identification names.
#pragma once

#include <cstdint>

namespace elf {

constexpr uint8_t Magic[4] = {0x7F, 'E', 'L', 'F'};
namespace ident_field {
constexpr uint32_t Magic = 0;
constexpr uint32_t Class = 4;  // EI_CLASS: 32 or 64 bits
constexpr uint32_t Data = 5;   // EI_DATA: the byte order of every field behind the identification
}  // namespace ident_field
constexpr uint8_t Class32 = 1;     // ELFCLASS32
constexpr uint8_t Class64 = 2;     // ELFCLASS64
constexpr uint8_t DataLittle = 1;  // ELFDATA2LSB
constexpr uint8_t DataBig = 2;     // ELFDATA2MSB

namespace header_field {
constexpr uint32_t Machine = 18;  // e_machine, 16 bits
// Where the program headers are, how large each is and how many there are: e_phoff (32 or 64
// bits), e_phentsize and e_phnum (16 bits each).
constexpr uint32_t ProgramHeaders32 = 28;
constexpr uint32_t ProgramHeaderSize32 = 42;
constexpr uint32_t ProgramHeaderCount32 = 44;
constexpr uint32_t ProgramHeaders64 = 32;
constexpr uint32_t ProgramHeaderSize64 = 54;
constexpr uint32_t ProgramHeaderCount64 = 56;
}  // namespace header_field
// The header as far as the end of e_machine, and whole.
constexpr uint32_t MachineEnd = header_field::Machine + 2;
constexpr uint32_t HeaderSize32 = 52;
constexpr uint32_t HeaderSize64 = 64;

// A program header: p_type, then where the segment lies in the file and its alignment.
namespace program_field {
constexpr uint32_t Type = 0;  // 32 bits in both classes
constexpr uint32_t Offset32 = 4;
constexpr uint32_t FileSize32 = 16;
constexpr uint32_t Align32 = 28;
constexpr uint32_t Offset64 = 8;  // 64 bits from here on
constexpr uint32_t FileSize64 = 32;
constexpr uint32_t Align64 = 48;
}  // namespace program_field
constexpr uint32_t ProgramHeaderSize32 = 32;
constexpr uint32_t ProgramHeaderSize64 = 56;
constexpr uint32_t SegmentNote = 4;  // PT_NOTE

// A note in a PT_NOTE segment: three 32-bit words (the sizes of the owner's name and of the
// descriptor, and the type), then the name and the descriptor, each padded to the segment's
// alignment (4 bytes, or 8 where the segment asks for it).
namespace note_field {
constexpr uint32_t NameSize = 0;
constexpr uint32_t DescriptorSize = 4;
constexpr uint32_t Type = 8;
}  // namespace note_field
constexpr uint32_t NoteHeaderSize = 12;

// The processors of e_machine that distpack inspect names (EM_...).
constexpr uint16_t Machine386 = 3;
constexpr uint16_t MachineArm = 40;
constexpr uint16_t MachineX86_64 = 62;
constexpr uint16_t MachineAarch64 = 183;

}  // namespace elf
