// Portable: no platform calls. Built on every platform, so that the scripted host can stand for
// Win32 and the tests can pin the line.
//
// The command line of a platform whose programs get their parameters as one text (Win32): the
// program's path, quoted where it holds a byte from 0x01 to 0x20, then each item behind one
// blank: an argument quoted where it holds such a byte, a command text as it stands. It holds at
// most 255 characters. A quote in the path or in an argument, or an empty one, would not come
// back whole when the line is split into parameters again (a quote is never part of one): such a
// line is not made.
#pragma once

#include <string_view>

#include "host/arg_list.h"
#include "host/host.h"
#include "runtime/short_string.h"

// What of ProgramPath and Args the line cannot carry whole: the first part that holds what it
// cannot (the path before the items), else the length. PathInLine is set.
TArgsFit FitFlatCommandLine(std::string_view ProgramPath, const TArgList& Args);

// The items as the line carries them behind the path and its blank.
TShortString FlatParams(const TArgList& Args);

// The whole line, when FitFlatCommandLine finds nothing; false, with Line undefined, otherwise.
bool FlatCommandLine(std::string_view ProgramPath, const TArgList& Args, TShortString& Line);
