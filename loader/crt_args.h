// Portable: no platform calls.
//
// How a Win32 program's C runtime splits its command line into arguments (CommandLineToArgvW's
// rules, which the C runtimes follow): blanks and tabs, outside quotes, separate arguments; a
// quote opens or closes a quoted run and is not taken; 2n backslashes before a quote are n
// backslashes and the quote does its work, 2n+1 are n backslashes and a quote taken as it is;
// other backslashes are themselves; within a run of quotes every third one is taken, and two
// end the quoted run. The loader's own scan (cmdline.h) splits differently (at every byte from
// 0x01 to 0x20, a backslash is nothing special), so a switch of its own counts only where both
// find it whole: the setup program, which gets the same text, then sees it as an argument too.
#pragma once

#include "runtime/short_string.h"

// Scans one argument of the NUL-terminated text at P, which stands outside any quoted run, into
// Arg (cut at 255 characters). Returns the position behind it, or null when the text holds no
// further argument.
const char* ScanCrtArgument(const char* P, TShortString& Arg);
