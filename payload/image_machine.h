// Portable: no platform calls.
//
// Which processor an executable image is built for: the ELF header's e_machine, or the PE COFF
// header's Machine. What distpack inspect says of a distribution file's stub (nothing in the
// payload depends on it). The numbers are in payload/elf_format.h and payload/pe_format.h.
#pragma once

#include <cstdint>

#include "payload/pe_image.h"

enum class TImageFormat { None, Elf, Pe };

struct TImageMachine {
  TImageFormat Format = TImageFormat::None;
  // e_machine or Machine as stored; 0 for Format None and for an ELF header whose byte order
  // is neither of the two.
  uint16_t Machine = 0;
  // "x86-64", "aarch64", "i386", "arm", or "unknown" for any other number and where Machine
  // is 0 for want of one.
  const char* Processor = "unknown";
};

// A file that is neither an ELF nor a PE image, or is cut short before the field, is Format
// None; only a read that Image cannot satisfy raises.
TImageMachine ReadImageMachine(const TImageBytes& Image);
