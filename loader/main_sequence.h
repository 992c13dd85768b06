// Portable: no platform calls.
//
// The whole life of the loader: validate the payload, read the setup header, ask, extract the
// setup program into a temporary file, run it, wait, remove the file. Every failure ends in
// one error box. Returns the exit code (loader/exit_code.h).
#pragma once

int RunMainSequence();
