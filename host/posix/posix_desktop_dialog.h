// A message box in a dialog program of the desktop, for when standard input cannot answer it
// (host/desktop/desktop_dialog.h says when).
#pragma once

#include "host/desktop/desktop_dialog.h"
#include "host/posix/posix_host.h"

// Called once at start, before any file is opened: each of standard input, output and error
// that is closed is opened on /dev/null. No file of the loader then takes one of their numbers
// (the prompt would read the distribution file as its answer, and a box would be written into
// the temporary file), and a closed standard input reads as a device that gives no answer.
void ReserveStandardStreams();

// Shows the box, the question when YesNo and else the error, in a dialog program when the
// console cannot answer it and the desktop can: returns false, having done nothing, when the box
// belongs to the console. Otherwise returns true with the question's Answer (NotAsked: the dialog
// could not be started or shown).
//
// The dialog program is found in PATH (its absolute folders only: never one in the current
// folder), started with an argument vector and the loader's own environment, with /dev/null
// as its standard input, output and error and no other file of the loader's, and awaited as
// the setup program is: every signal that would end the loader but SIGINT and SIGQUIT is passed
// on to it; SIGINT and SIGQUIT reach it from a terminal. A dialog that a signal passed on, or
// SIGINT, SIGQUIT, SIGTERM, SIGHUP or SIGXCPU, ended ends the loader in turn, by that signal at
// the action the loader was started with (no temporary file exists meanwhile).
bool ShowDesktopDialog(const char* Text, const char* Caption, bool YesNo, TAnswer& Answer);

// The dialog program that shows the boxes now (host/desktop/desktop_dialog.h says which, from
// standard input, the desktop session and PATH as they are), its path put into Path (PATH_MAX
// bytes); None when the boxes belong to the console. A program found is taken only once it has
// shown that it can reach the display (DialogProbeOption, run and awaited as a dialog is):
// zenity, else kdialog; where neither can (DISPLAY names no server, a host that cannot be
// reached, a Wayland socket that is not there), the console keeps the box.
TDialogProgram FindBoxDialogProgram(char* Path);
