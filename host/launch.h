// Portable: no platform calls.
//
// Handing over to the setup program: its command line and the wait for its end.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string_view>

#include "host/short_string.h"

// "/SL <ExePath> <Offset0> <Offset1> <CmdTail>", the offsets in signed decimal, cut at 255
// characters. An ExePath holding a byte from 0x01 to 0x20 is enclosed in quotes.
TShortString BuildSetupParams(const TShortString& ExePath, uint32_t Offset0, uint32_t Offset1,
                              const TShortString& CmdTail);

// The command line that starts FileName with Params: FileName (quoted where it holds a byte
// from 0x01 to 0x20), one blank, Params; cut at 255 characters.
TShortString SetupCommandLine(const TShortString& FileName, const TShortString& Params);

// True when scanning CommandLine's parameters gives back Items, in order, each exactly: what
// a cut at 255 characters or a quote inside an item would change is not there whole.
bool CommandLineBeginsWith(const TShortString& CommandLine, std::initializer_list<std::string_view> Items);

// Starts FileName with Params as its command tail and returns once it has ended, with the exit
// code to pass on. A FileName holding a byte from 0x01 to 0x20 is enclosed in quotes. Raises
// Exception "Unable to execute file in the temporary directory. Setup aborted" when the
// program cannot be started, and also, without trying, when the command line (cut at 255
// characters) would not give FileName back whole as its first parameter; nothing is left
// running then.
int RunAndWait(const TShortString& FileName, const TShortString& Params);
