// Portable: no platform calls.
//
// Where a message box of the POSIX host is shown, and what a dialog program of the desktop is
// given to show it. The console (a line on standard error, the answer read from standard input)
// keeps every box whose answer standard input can give: a terminal, a pipe or a file. When
// standard input gives none (it is /dev/null, another device that is not a terminal, or closed,
// as when a file manager starts the loader) and a desktop session is there, a dialog program
// found in PATH shows the box instead: zenity, else kdialog.
#pragma once

#include <cstddef>

#include "host/host.h"
#include "runtime/short_string.h"

enum class TStandardInput {
  Terminal,
  Pipe,  // a pipe or a socket
  File,  // a regular file
  Device,  // anything else: /dev/null, another device that is not a terminal
  Closed,
};

// The dialog programs, in the order they are preferred.
enum class TDialogProgram { None, Zenity, Kdialog };

// The dialog program that shows a box, or None when the box belongs to the console.
TDialogProgram ChooseDialogProgram(TStandardInput Input, bool DesktopSession, bool ZenityFound, bool KdialogFound);

// The name under which the program is looked for in PATH.
const char* DialogProgramName(TDialogProgram Program);

// How a box's text is shown, one character at a time. A control, which could steer a terminal
// or turn a dialog's text around (rewrite the line, hide the question, print "installed 0
// files" over the truth), becomes '?': the C0 controls and DEL; the C1 controls, as raw bytes
// 0x80 to 0x9F and as U+0080 to U+009F in UTF-8; the bidirectional embeddings, overrides and
// isolates, U+202A to U+202E and U+2066 to U+2069. Every byte that is no part of a sound UTF-8
// sequence becomes '?' as well where Utf8Only (a dialog program refuses the whole text for
// one); on a terminal the other bytes from 0xA0 up stay, for a character set of its own.
struct TShownStep {
  size_t Taken;      // the bytes of the text this step took, at least 1
  const char* Shown; // what is shown for them
  size_t ShownLength;
};
// The step at P, which holds Left bytes (at least 1).
TShownStep ShowStep(const char* P, size_t Left, bool Utf8Only);

// Puts the first Left bytes of Text into To as ShowStep shows them, stopping before a character
// whose shown form would not fit in Room bytes. Returns the bytes put; Taken, when given, gets
// how many bytes of Text they show. What is shown is never longer than what it shows, so a Room
// of Left always takes the whole text.
size_t PutShown(char* To, size_t Room, const char* Text, size_t Left, bool Utf8Only, size_t* Taken = nullptr);

// Appends Text to To, which holds Used bytes and may hold Room bytes in all and a NUL behind them,
// as a dialog shows it: control bytes, and every byte that is no part of a sound UTF-8
// sequence, as '?'; cut before the first character that would not fit; then a NUL.
void AppendShown(char* To, size_t Used, size_t Room, const char* Text);

// The argument vector that shows one box with the program at Path (which must outlive it):
// the Yes/No box or the error box, the caption as the title, the text as one argument that no
// dialog reads as markup or as an option. Caption and text are shown as ShowStep says, with
// Utf8Only, and each is cut at 256 bytes.
struct TDialogArgs {
  static constexpr size_t TextMax = CTextBufferSize;
  char Title[TextMax + 16];
  char Text[TextMax + 16];
  const char* Items[8];
};
void BuildDialogArgs(TDialogProgram Program, const char* Path, bool YesNo, const char* Caption, const char* Text,
                     TDialogArgs& Args);

// The question's answer from the dialog program's exit code: Yes for 0, No for 1 (No, or the
// window closed). Any other code is a dialog that could not be shown: not asked.
TAnswer DialogAnswer(int ExitCode);
// Whether the error box was shown, from the same: 0 or 1 (its OK, or the window closed).
bool DialogShown(int ExitCode);
