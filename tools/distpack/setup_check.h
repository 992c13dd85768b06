// Whether the setup program can run behind the stub it is packed with: what the stub's own
// system starts. Behind an ELF stub that is an ELF image for the stub's processor (e_machine)
// or a script beginning with "#!"; behind a PE stub a PE image for the stub's machine (Machine).
// distpack build refuses a mismatch unless told otherwise; distpack inspect reports it.
#pragma once

#include <string>

#include "payload/image_machine.h"

namespace distpack {

bool RunsBehind(const TImageMachine& Setup, const TImageMachine& Stub);

// The kind of program in words, for messages: "an ELF image for x86-64 (e_machine 62)", "a PE
// image for aarch64 (Machine 0xaa64)", "a #! script", "neither an ELF nor a PE image nor a #!
// script".
std::string DescribeImage(const TImageMachine& Image);

// What can run behind Stub, in words: "an ELF image for x86-64 (e_machine 62) or a #! script".
std::string WhatRunsBehind(const TImageMachine& Stub);

// The mark's absence, in words, for build and inspect alike.
extern const char NoStubMark[];

}  // namespace distpack
