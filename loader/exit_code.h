// The loader's exit codes. Frozen: scripts that run installers rely on them. A retired code
// stays here as a comment and is never given a new meaning.
#pragma once

// 0    the run completed and the setup program exited with 0, or the user declined the prompt
// 1    an error box was shown; nothing was started, and no temporary file is left
// N    otherwise the setup program's own exit code is passed on
// 128+S the setup program was killed by signal S, or the loader itself was interrupted or
//      terminated by signal S while it extracted the setup program (no error box then)
constexpr int ExitSuccess = 0;
constexpr int ExitDeclined = 0;
constexpr int ExitErrorBox = 1;
constexpr int ExitSignalBase = 128;
