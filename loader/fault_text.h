// Portable: no platform calls.
//
// The words for every fault, chosen once: what the loader's error box shows, and the fault in
// the system's own words, as the tools and a diagnostic show it. The tools map the kinds to
// their messages with these (each in one place of its own).
#pragma once

#include "runtime/fault.h"
#include "runtime/short_string.h"

// Why the loader cannot go on as asked: the Reason of a Refused fault.
enum class TRefusal : int {
  OwnPathUnknown = 1,     // the platform does not give the loader's own path
  OwnPathTooLong,         // it is longer than 255 characters
  OwnFileUnreadable,      // the loader's own file opens, but cannot be read (executable only)
  TempNotMade,            // no temporary file (Name: the folder, when known; Io: why, when known)
  TempFolderMissing,      // the temporary folder (Name) does not exist
  TempFolderChangeable,   // another user could change a folder on the way to it (Name)
  TempLinkChangeable,     // ... or a link (Name)
  TempFolderPathTooLong,  // the temporary folder's path leaves no room for the file (Name)
  CannotExecute,          // the setup program cannot be run (Name: the folder it is in)
  NotAProgram,            // the setup program is no program of this system
  NoResources,            // not enough memory or processes to start it
  ExePathCannotPassOn,    // the setup program cannot be told this file's path whole
  TempPathCannotPassOn,   // ... or the temporary file's
  ParamsCannotPassOn,     // ... or the loader's own parameters
};

// A Refused fault: Why, concerning Name (its end when NameCut), for the reason Io when known.
TFault RefusalFault(TRefusal Why, const TShortString& Name = {}, bool NameCut = false, TIoError Io = {});

// The folder part of a path: all before its last '/' or '\\' (the root's "/" for "/x"); empty
// when it has none.
TShortString FolderOf(const TShortString& Path);

// The text of a file-access error: "File not found", "Read beyond end of file", "I/O error N".
TShortString InOutErrorText(TIoError Error);

// The fault in the system's own words: the inflater's "zlib: Compressed data is corrupted" and
// "zlib: Internal error. Code N", the file-access texts, "Out of memory", the loader's refusals.
TShortString FaultMessage(const TFault& Fault);

// What the loader's error box shows for the fault (ShowErrorMessage adds its full stop): corrupt
// data, found wherever it was, and a read beyond the end of the setup file (whose positions then
// lead outside it), is "The setup files are corrupted. Please obtain a new copy of the
// program."; an I/O error of the setup file or of the temporary file names which, and where;
// every other fault its message.
TShortString ErrorBoxText(const TFault& Fault);
