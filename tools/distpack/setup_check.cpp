#include "tools/distpack/setup_check.h"

#include <cstdio>

namespace distpack {

const char NoStubMark[] =
    "carries no setup loader mark (the note \"SetupLoader\" that names the loader's version): it is not one of "
    "this project's stubs";

namespace {

std::string Number(const char* format, unsigned value) {
  char b[16];
  std::snprintf(b, sizeof b, format, value);
  return b;
}

}  // namespace

bool RunsBehind(const TImageMachine& Setup, const TImageMachine& Stub) {
  switch (Stub.Format) {
    case TImageFormat::Elf:
      return Setup.Format == TImageFormat::Script || (Setup.Format == TImageFormat::Elf && Setup.Machine == Stub.Machine);
    case TImageFormat::Pe:
      return Setup.Format == TImageFormat::Pe && Setup.Machine == Stub.Machine;
    case TImageFormat::Script:
    case TImageFormat::None:
      break;
  }
  return false;
}

std::string DescribeImage(const TImageMachine& Image) {
  switch (Image.Format) {
    case TImageFormat::Elf:
      return std::string("an ELF image for ") + Image.Processor + " (e_machine " + Number("%u", Image.Machine) + ")";
    case TImageFormat::Pe:
      return std::string("a PE image for ") + Image.Processor + " (Machine " + Number("0x%04x", Image.Machine) + ")";
    case TImageFormat::Script:
      return "a #! script";
    case TImageFormat::None:
      break;
  }
  return "neither an ELF nor a PE image nor a #! script";
}

std::string WhatRunsBehind(const TImageMachine& Stub) {
  switch (Stub.Format) {
    case TImageFormat::Elf:
      return DescribeImage(Stub) + " or a #! script";
    case TImageFormat::Pe:
      return DescribeImage(Stub);
    case TImageFormat::Script:
    case TImageFormat::None:
      break;
  }
  return "nothing (the stub is no program)";
}

}  // namespace distpack
