// Portable: no platform calls.
//
// The setup header, the first data block of the setup data (its layout is in
// payload/format.h): six counted strings, then a fixed part copied as stored, of which the
// loader reads one bit.
#pragma once

#include <cstdint>

#include "runtime/file_channel.h"
#include "payload/counted_str.h"
#include "payload/format.h"

// The startup question the loader asks, AppName standing for "%s", and the most bytes it holds
// (a short string's 255: the loader cuts a longer one there). The longest AppName whose
// question is shown whole is MaxAppNameSize bytes, 211.
constexpr char StartupQuestion[] = "This will install %s. Do you wish to continue?";
constexpr uint32_t StartupQuestionMax = 255;
constexpr uint32_t MaxAppNameSize = StartupQuestionMax - (sizeof StartupQuestion - 1 - 2);

struct TSetupHeader {
  TCountedStr Strings[SetupHeaderStringCount] = {};  // Strings[0] is AppName
  uint8_t Fixed[SetupHeaderFixedSize] = {};

  TCountedStr AppName() const { return Strings[0]; }
  bool DisableStartupPrompt() const { return (Fixed[DisableStartupPromptByte] & DisableStartupPromptBit) != 0; }
};

// Where a setup header's content puts each string and the fixed part, found by walking it
// with a cursor the way ReadSetupHeader does.
enum class TSetupHeaderFault {
  None,
  LengthCut,     // the content ends inside the length of Strings[StringsFound]
  TextCut,       // the text of Strings[StringsFound] runs past the end of the content
  FixedTooLong,  // more fixed bytes are left than the record holds
};

struct TContentSpan {
  uint32_t At = 0;  // from the start of the content
  uint32_t Size = 0;
};

struct TSetupHeaderLayout {
  TContentSpan Strings[SetupHeaderStringCount];  // the texts; a TextCut's span is the one that runs past
  uint32_t LengthsFound = 0;  // strings whose length lies within the content
  uint32_t StringsFound = 0;  // strings whose text does too
  TContentSpan Fixed;         // the rest behind the strings, once they were all found
  TSetupHeaderFault Fault = TSetupHeaderFault::None;
};

// Walks Size bytes of a setup header's content at Content. Reads nothing outside them.
TSetupHeaderLayout WalkSetupHeader(const uint8_t* Content, uint32_t Size);

// Reads the setup header's block at F's position into Header and leaves F behind the block.
// Raises EZlibDataError for a damaged block, including a string that runs past the block or
// more fixed bytes than the record holds; passes on what the block reader raises. Strings
// already made stay in Header on a failure.
void ReadSetupHeader(TFileChannel& F, TSetupHeader& Header);

// Releases the header's strings.
void DisposeSetupHeader(TSetupHeader& Header);
