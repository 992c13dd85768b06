// Portable: no platform calls.
//
// The loader's own command line, over what the host hands over (THost::ParamText): every call
// starts again from there; nothing keeps a parsed list, and nothing here can fail but the
// loader's own path. A command tail (the one text of a Win32 command line) is split at the bytes
// 0x01 to 0x20 and joined across quotes, and a quote is never part of a parameter. A parameter
// handed over whole (an element of POSIX's argument vector) is one parameter as it stands,
// quotes and blanks and all, and an empty one is an empty parameter: nothing is split, joined or
// lost.
#pragma once

#include <cstdint>
#include <string_view>

#include "runtime/short_string.h"

// The command tail without its leading tabs and blanks, everything behind it as it is; empty
// where the host hands its parameters over whole.
TShortString GetCmdTail();

// Scans one parameter of the NUL-terminated text at P into Param (cut at 255 characters;
// empty when the text holds no further parameter). Returns the position of the first byte
// not consumed: the delimiter or the NUL that ended the parameter.
const char* ScanParam(const char* P, TShortString& Param);

// The number of parameters, parameter 0 not counted.
int16_t ParamCount();

// The loader's own path for 0, parameter Index for 1 and up (cut at 255 characters), empty when
// there is none. Index 0 raises the refusal when the host cannot give the path.
TShortString ParamStr(int16_t Index);

// True when some parameter from 1 on equals "/" followed by Name, ignoring the case of a to z. A
// parameter handed over whole is compared whole: one that a cut at 255 would make the switch is
// not. In a command tail it must be whole under both this scan and the C runtime's rules by
// which the setup program splits the same text (loader/crt_args.h).
bool SwitchPresent(const TShortString& Name);

// A command tail without its leading tabs and blanks, as GetCmdTail gives it.
std::string_view WithoutLeadingBlanks(std::string_view Tail);
