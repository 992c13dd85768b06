// Portable: no platform calls.
//
// How the POSIX host shows the progress of a long extraction. Where the boxes are zenity's
// dialogs (desktop_dialog.h says when), zenity's progress dialog shows it, fed its percentage a
// line at a time; kdialog's progress bar is driven through D-Bus, not a pipe, so with kdialog
// there is no dialog. Otherwise, when standard error is a terminal, one line on it is redrawn
// in place; anywhere else (a log, a pipe) nothing is written.
#pragma once

#include <cstddef>

#include "host/desktop/desktop_dialog.h"
#include "runtime/short_string.h"
#include "runtime/text/dialog_text.h"

enum class TProgressView { None, TerminalLine, ZenityDialog };

TProgressView ChooseProgressView(TDialogProgram Boxes, bool StderrIsTerminal);

// The terminal's line, "Setup: extracting NAME  42% [#########...........]", fitted into
// Columns (0: unknown, taken as 80) so that it never wraps: a name too long is cut before a
// character and ends in "...", and on a narrow terminal the bar goes first. The name is shown
// as the boxes on a terminal show it (the Terminal policy of runtime/text/shown_text.h: a
// steering character as '?'). Returns its length; Line needs ProgressLineMax bytes (no NUL is
// written).
constexpr size_t ProgressLineMax = 320;
size_t BuildProgressLine(const char* AppName, unsigned Percent, unsigned Columns, char* Line);

// The argument vector of zenity (at Path, which must outlive it) showing the progress dialog at
// Percent: the title "Setup", the text "Extracting NAME...", no Cancel button, and gone by
// itself once its input ends. The name is shown as the Dialog policy says (a steering
// character, and a byte that is no part of sound UTF-8, as '?'; cut at 256 bytes), in the
// ZenityMarkup form (runtime/text/dialog_text.h): zenity reads that text as markup and undoes
// backslash escapes in it, so the name's own '&', '<', '>', quotes and backslashes are
// escaped, and a long word gets places to break.
struct TProgressDialogArgs {
  char Text[DialogTextGrowth * CTextBufferSize + 32];
  char Percentage[32];
  const char* Items[10];
};
void BuildProgressDialogArgs(const char* Path, const char* AppName, unsigned Percent, TProgressDialogArgs& Args);

// The line that moves the dialog's bar to Percent ("42\n"); returns its length. Line needs 8
// bytes.
size_t ProgressDialogLine(unsigned Percent, char* Line);
