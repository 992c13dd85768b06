// Portable: no platform calls.
//
// What kind of program a file is, and which processor an executable image is built for: the
// ELF header's e_machine, or the PE COFF header's Machine; or a script that names its
// interpreter on a first line beginning with "#!". What distpack says of a stub and of the
// setup program behind it (nothing in the payload depends on it). The numbers are in
// payload/elf_format.h and payload/pe_format.h.
#pragma once

#include <cstdint>

#include "payload/pe_image.h"

enum class TImageFormat { None, Elf, Pe, Script };

// The two bytes that begin a script a POSIX system starts through its interpreter.
constexpr uint8_t ScriptMagic[2] = {'#', '!'};
// How much of a program's beginning the checks of what it is read: enough for the ELF header
// and for a PE image's headers wherever a linker puts them.
constexpr uint32_t ImageHeadSize = 4096;

struct TImageMachine {
  TImageFormat Format = TImageFormat::None;
  // e_machine or Machine as stored; 0 for Format None and Script, and for an ELF header whose
  // byte order is neither of the two.
  uint16_t Machine = 0;
  // "x86-64", "aarch64", "i386", "arm", or "unknown" for any other number and where Machine
  // is 0 for want of one.
  const char* Processor = "unknown";
};

// A file that is neither an ELF nor a PE image nor a script, or is cut short before the field,
// is Format None; only a read that Image cannot satisfy raises.
TImageMachine ReadImageMachine(const TImageBytes& Image);
