// The loader's exit codes. Frozen: scripts that run installers rely on them. A retired code
// stays here as a comment and is never given a new meaning.
#pragma once

#include "runtime/exit_code.h"

// 0     the run completed and the setup program exited with 0, or the user declined the prompt
// 1     an error box was shown; nothing was started, and no temporary file is left
// 119   the startup question could not be asked, or got no answer (end of input, no desktop
//       dialog to ask instead, a desktop whose display cannot be reached): a line says so,
//       nothing was started, no temporary file exists
// N     otherwise the setup program's own exit code is passed on (so a setup program's own 1 or
//       128+S reads the same as the loader's; an end of it that cannot be learned reads as 1,
//       ExitEndUnknown)
// 128+S the setup program was killed by signal S; or the loader itself got signal S, any whose
//       default action would end it (platform/posix_signals.h), while it held the temporary
//       file and no setup program ran: the file is removed, no error box is shown. (A file-size
//       limit reached while extracting is the error box of "Disk full", exit 1; a fault of the
//       loader's own removes the file and ends it by the fault.) While the setup program runs,
//       the loader ignores SIGINT and SIGQUIT and passes every other such signal on to it, and
//       the program's own end decides the code.
constexpr int ExitSuccess = 0;
constexpr int ExitDeclined = 0;
constexpr int ExitErrorBox = 1;
static_assert(ExitEndUnknown == ExitErrorBox, "an end that cannot be learned reads as the error box's failure");
// Apart from the codes that setup programs and the commands of their scripts commonly end with:
// 1 to 99 (small counts, sysexits.h's 64 to 78, curl's), 100 (apt), 101 (a Rust panic), 124 to
// 127 (timeout, the shell).
constexpr int ExitNotAsked = 119;
