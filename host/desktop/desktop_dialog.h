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
#include "runtime/text/dialog_text.h"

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

// The argument vector that shows one box with the program at Path (which must outlive it):
// the Yes/No box or the error box, the caption as the title, the text as one argument that no
// dialog reads as markup or as an option. Caption and text are shown as the Dialog policy
// says (runtime/text/shown_text.h), each cut at 256 bytes; the text then takes its program's
// form (runtime/text/dialog_text.h): zenity's breaks in a long word, kdialog's joiners that keep
// it plain text.
struct TDialogArgs {
  static constexpr size_t TextMax = CTextBufferSize;
  char Title[TextMax + 16];
  char Text[TextMax * DialogTextGrowth + 16];
  const char* Items[8];
};
void BuildDialogArgs(TDialogProgram Program, const char* Path, bool YesNo, const char* Caption, const char* Text,
                     TDialogArgs& Args);

// The question's answer from the dialog program's exit code: Yes for 0, No for 1 (No, or
// zenity's window closed) and for kdialog's 2 (its window closed). Any other code is a dialog
// that could not be shown: not asked.
TAnswer DialogAnswer(TDialogProgram Program, int ExitCode);
// Whether the error box was shown, from the same: 0 or 1 (its OK, or the window closed), and
// kdialog's 2.
bool DialogShown(TDialogProgram Program, int ExitCode);

// What asks the program whether it can reach the desktop, without showing anything: it opens
// the display as a dialog would, then prints its version and ends with 0; one that cannot open
// it ends otherwise (zenity with 1, as it ends for No; kdialog by SIGABRT). So a dialog that
// never showed its window is never taken for a No.
constexpr const char* DialogProbeOption = "--version";
