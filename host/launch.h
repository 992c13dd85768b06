// Portable: no platform calls.
//
// Handing over to the setup program: its command line and the wait for its end.
#pragma once

#include <cstdint>

#include "host/short_string.h"

// "/SL <ExePath> <Offset0> <Offset1> <CmdTail>", the offsets in signed decimal, cut at 255
// characters. An ExePath holding a byte from 0x01 to 0x20 is enclosed in quotes.
TShortString BuildSetupParams(const TShortString& ExePath, uint32_t Offset0, uint32_t Offset1,
                              const TShortString& CmdTail);

// Starts FileName with Params as its command tail and returns once it has ended, with the exit
// code to pass on. A FileName holding a byte from 0x01 to 0x20 is enclosed in quotes. Raises
// Exception "Unable to execute file in the temporary directory. Setup aborted" when the
// program cannot be started, and also, without trying, when the command line (cut at 255
// characters) would not give FileName back whole as its first parameter; nothing is left
// running then.
int RunAndWait(const TShortString& FileName, const TShortString& Params);
