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

enum class TProgressView { None, TerminalLine, ZenityDialog };

TProgressView ChooseProgressView(TDialogProgram Boxes, bool StderrIsTerminal);

// The terminal's line, "Setup: extracting NAME  42% [#########...........]", fitted into
// Columns (0: unknown, taken as 80) so that it never wraps: a name too long is cut before a
// character and ends in "...", and on a narrow terminal the bar goes first. The name's control
// bytes are shown as '?', as in the boxes. Returns its length; Line needs ProgressLineMax bytes
// (no NUL is written).
constexpr size_t ProgressLineMax = 320;
size_t BuildProgressLine(const char* AppName, unsigned Percent, unsigned Columns, char* Line);

// The argument vector of zenity (at Path, which must outlive it) showing the progress dialog at
// Percent: the title "Setup", the text "Extracting NAME...", no Cancel button, and gone by
// itself once its input ends. zenity reads that text as markup and undoes backslash escapes in
// it, so the name's own '&', '<', '>', quotes and backslashes are escaped; its control bytes,
// and bytes that are no part of sound UTF-8, are shown as '?'.
struct TProgressDialogArgs {
  char Text[8 * CTextBufferSize];
  char Percentage[32];
  const char* Items[10];
};
void BuildProgressDialogArgs(const char* Path, const char* AppName, unsigned Percent, TProgressDialogArgs& Args);

// The line that moves the dialog's bar to Percent ("42\n"); returns its length. Line needs 8
// bytes.
size_t ProgressDialogLine(unsigned Percent, char* Line);
