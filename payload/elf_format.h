// Portable: no platform calls.
//
// The few numbers of the ELF header that distpack inspect reads to name the processor a stub
// is built for: the identification bytes and e_machine. Both classes (32 and 64 bits) put
// e_machine at the same place; it is 16 bits in the byte order that the identification names.
#pragma once

#include <cstdint>

namespace elf {

constexpr uint8_t Magic[4] = {0x7F, 'E', 'L', 'F'};
namespace ident_field {
constexpr uint32_t Magic = 0;
constexpr uint32_t Data = 5;  // EI_DATA: the byte order of every field behind the identification
}  // namespace ident_field
constexpr uint8_t DataLittle = 1;  // ELFDATA2LSB
constexpr uint8_t DataBig = 2;     // ELFDATA2MSB

namespace header_field {
constexpr uint32_t Machine = 18;  // e_machine, 16 bits
}  // namespace header_field
// The header as far as the end of e_machine.
constexpr uint32_t MachineEnd = header_field::Machine + 2;

// The processors of e_machine that distpack inspect names (EM_...).
constexpr uint16_t Machine386 = 3;
constexpr uint16_t MachineArm = 40;
constexpr uint16_t MachineX86_64 = 62;
constexpr uint16_t MachineAarch64 = 183;

}  // namespace elf
