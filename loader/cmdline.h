// Portable: no platform calls.
//
// The loader's own command line. Every call starts again from what the host hands over; nothing
// keeps a parsed list, and nothing here can fail. Where the host has the parameters only as one
// text, the raw command tail, they are split at the bytes 0x01 to 0x20 and joined across quotes,
// and a quote is never part of a parameter. Where it hands them over as separate elements (an
// argument vector), each element is one parameter as it stands, quotes and blanks and all, and
// an empty element is an empty parameter: nothing is split, joined or lost.
#pragma once

#include <cstdint>

#include "runtime/short_string.h"

// The raw command tail without its leading tabs and blanks; everything behind stays as it is.
TShortString GetCmdTail();

// Scans one parameter of the NUL-terminated text at P into Param (cut at 255 characters;
// empty when the text holds no further parameter). Returns the position of the first byte
// not consumed: the delimiter or the NUL that ended the parameter.
const char* ScanParam(const char* P, TShortString& Param);

// The number of parameters, parameter 0 not counted.
int16_t ParamCountEx();

// The loader's own path for 0, parameter Index for 1 and up (cut at 255 characters), empty when
// there is none.
TShortString ParamStrEx(int16_t Index);

// True when some parameter from 1 on equals "/" followed by Name, ignoring the case of a to z.
bool SwitchPresent(const TShortString& Name);
