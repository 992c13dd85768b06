// Portable: no platform calls.
//
// Handing over to the setup program: its parameters, its command line and the wait for its end.
// Nothing the setup program is told is ever cut or split: a command line that cannot carry it
// whole is refused before anything is started.
#pragma once

#include <cstdint>

#include "loader/setup_params.h"
#include "runtime/short_string.h"

// The setup program's parameters: "/SL", ExePath, Offset0 and Offset1 in signed decimal, then
// the loader's own parameters as the host hands them over. Where it hands them over as
// elements, each element is one item, whole. Where it has them as one text, that text
// (GetCmdTail) is the last item, and ExePath is enclosed in quotes where it holds a byte from
// 0x01 to 0x20; FileName, the program's file, then counts too, since the platform's command line
// is FileName, one blank and the parameters.
//
// Raises Exception naming what cannot be passed on (this setup file's path, the temporary
// file's path, or the parameters given to the loader) when the items would not fit 255
// characters whole, or a path would not come back whole from the one text (it holds a quote).
void BuildSetupParams(const TShortString& FileName, const TShortString& ExePath, uint32_t Offset0, uint32_t Offset1,
                      TSetupParams& Params);

// The one-text command line that starts FileName with Params: FileName (quoted where it holds a
// byte from 0x01 to 0x20), one blank, Params.Joined(). False, with Line undefined, when that
// would not hold in 255 characters whole, or when scanning it would not give FileName back
// whole as its first parameter (it holds a quote).
bool FlatCommandLine(const TShortString& FileName, const TSetupParams& Params, TShortString& Line);

// Starts FileName with Params and returns once it has ended, with the exit code to pass on.
// Raises Exception when the program cannot be started: "Unable to execute file in the temporary
// directory. Setup aborted" when the file cannot be run, another text when memory or processes
// ran out. Nothing is left running then.
int RunAndWait(const TShortString& FileName, const TSetupParams& Params);
