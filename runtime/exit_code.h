// Portable: no platform calls.
//
// The exit codes that the hosts and the signal guards give themselves, named once; the loader's
// frozen table (loader/exit_code.h) takes them in.
#pragma once

// 128 + S: a program ended by signal S, the setup program or the loader itself.
constexpr int ExitSignalBase = 128;
constexpr int ExitBySignal(int S) { return ExitSignalBase + S; }

// The setup program's end could not be learned (its process could not be awaited, or its exit
// code not read): a failure, never a success. It is the error box's 1 on purpose: any other
// value may be a setup program's own code, and 1 is the one that already tells a script that
// the installation did not happen.
constexpr int ExitEndUnknown = 1;
