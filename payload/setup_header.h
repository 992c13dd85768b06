// Portable: no platform calls.
//
// The setup header, the first data block of the setup data: six counted strings, then a fixed
// part copied as stored, of which the loader reads one bit.
#pragma once

#include <cstdint>

#include "host/file_services.h"
#include "payload/counted_str.h"

constexpr uint32_t SetupHeaderStringCount = 6;
// The record's size with each string reference counted as 4 bytes, as the format counts it.
constexpr uint32_t SetupHeaderSize = 62;
constexpr uint32_t SetupHeaderFixedSize = SetupHeaderSize - 4 * SetupHeaderStringCount;  // 38
// Byte of the fixed part whose bit 0 is DisableStartupPrompt.
constexpr uint32_t DisableStartupPromptByte = 36;

struct TSetupHeader {
  TCountedStr Strings[SetupHeaderStringCount] = {};  // Strings[0] is AppName
  uint8_t Fixed[SetupHeaderFixedSize] = {};

  TCountedStr AppName() const { return Strings[0]; }
  bool DisableStartupPrompt() const { return (Fixed[DisableStartupPromptByte] & 1) != 0; }
};

// Reads the setup header's block at F's position into Header and leaves F behind the block.
// Raises EZlibDataError for a damaged block, including a string that runs past the block or
// more fixed bytes than the record holds; passes on what the block reader raises. Strings
// already made stay in Header on a failure.
void ReadSetupHeader(TFileChannel& F, TSetupHeader& Header);

// Releases the header's strings.
void DisposeSetupHeader(TSetupHeader& Header);
