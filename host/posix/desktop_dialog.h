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

#include "host/short_string.h"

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

// A byte of a box's text as it is shown: a control byte, which could steer a terminal (rewrite
// the line, hide the question), becomes '?'.
char ShownByte(char C);

// Appends Text to To, which holds Used bytes and may hold Room bytes in all and a NUL behind them,
// as a dialog shows it: control bytes, and every byte that is no part of a sound UTF-8
// sequence, as '?'; cut before the first character that would not fit; then a NUL.
void AppendShown(char* To, size_t Used, size_t Room, const char* Text);

// The argument vector that shows one box with the program at Path (which must outlive it):
// the Yes/No box or the error box, the caption as the title, the text as one argument that no
// dialog reads as markup or as an option. The text's control bytes are shown as '?', and so is
// every byte that is no part of a sound UTF-8 sequence, which a dialog program would refuse
// the whole text for; caption and text are each cut at 256 bytes.
struct TDialogArgs {
  static constexpr size_t TextMax = CTextBufferSize;
  char Title[TextMax + 16];
  char Text[TextMax + 16];
  const char* Items[8];
};
void BuildDialogArgs(TDialogProgram Program, const char* Path, bool YesNo, const char* Caption, const char* Text,
                     TDialogArgs& Args);

// The box's answer from the dialog program's exit code: the Yes/No box gets IdYes for 0, IdNo
// for 1 (No, or the window closed); the error box 1 (its OK) for either. Any other code is a
// dialog that could not be shown: 0.
int DialogAnswer(bool YesNo, int ExitCode);
