// Portable: no platform calls.
//
// Handing over to the setup program: its parameters, the start and the wait for its end.
// Nothing the setup program is told is ever cut or split: what its command line cannot carry
// whole is refused before anything is started.
#pragma once

#include <cstdint>

#include "host/arg_list.h"
#include "host/host.h"
#include "runtime/short_string.h"

// The setup program's parameters: "/SL", ExePath, Offset0 and Offset1 in signed decimal, then
// the loader's own parameters as the host handed them over, each text one item: a parameter
// handed over whole as an argument, a command tail (GetCmdTail) as the text it is.
//
// Raises the refusal naming what cannot be passed on (this setup file's path, the temporary
// file's path, or the parameters given to the loader) when the items would not fit 255
// characters whole, or when the host's command line (FitProgramArgs) cannot carry a path whole
// or all of them: where the program's path shares that line, the longer of the two paths is
// named when the fixed items do not fit.
void BuildSetupParams(const TTempProgram& Program, const TShortString& ExePath, uint32_t Offset0, uint32_t Offset1,
                      TArgList& Args);

// Starts Program with Args and returns once it has ended, with the exit code to pass on.
// Raises the refusal when the program cannot be started: "Unable to execute file in the
// temporary directory. Setup aborted" when the file cannot be run, another text when memory or
// processes ran out. Nothing is left running then.
int RunAndWait(TTempProgram& Program, const TArgList& Args);
