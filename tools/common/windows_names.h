// Portable: no platform calls.
//
// Which names Windows cannot hold safely: a name from the list of files that Windows would take
// for something else than a file or folder of that name in its folder. Such a name is refused
// before anything is written, never changed into another:
// - a name that is no sound UTF-8 (Windows names are UTF-16; it has no exact form there);
// - a control character (U+0001 to U+001F), which the system refuses or drops;
// - ':', which makes "a:b" the stream b of the file a (and "c:" a drive);
// - '\' and '/', the separators, which would place it in another folder, or above the target;
// - the wildcards and the characters the system keeps for itself: < > " | ? *;
// - a dot or a blank at its end, which Windows drops ("a." and "a " open "a");
// - a device's name: CON, PRN, AUX, NUL, COM0 to COM9, LPT0 to LPT9 (and COM or LPT with a
//   superscript 1, 2 or 3), CONIN$ and CONOUT$, in any letter case, alone or with an extension,
//   blanks before the extension included ("nul.txt", "Com1 .log"): such a name opens the
//   device, not a file.
// distpack refuses every such name in a tree packed behind a Windows stub, and demo-setup.exe
// refuses it before it writes anything. Names that differ in letter case only, and a name that
// is another one's short (8.3) name, mean the same entry on Windows too; that depends on what
// the folder holds, and is found where the entry is made (demo-setup's install_target_win32.cpp).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace windows_names {

enum class TWindowsNameFault : uint8_t {
  None,
  NotUtf8,
  Control,
  Stream,
  Separator,
  Reserved,
  TrailingDotOrBlank,
  Device,
};

// What is wrong with Name (one name, no path) on Windows, the first fault found in the order of
// the list above; None when nothing is.
TWindowsNameFault CheckWindowsName(std::string_view Name);

// What the fault means, to follow a name in a message: "holds ':', which Windows reads as ...".
std::string WindowsNameProblem(TWindowsNameFault Fault);

// The first name of Path (names joined by '/') that Windows cannot hold, and why; Fault is None
// when it can hold every one.
struct TWindowsPathFault {
  TWindowsNameFault Fault = TWindowsNameFault::None;
  std::string Name;
};
TWindowsPathFault CheckWindowsPath(std::string_view Path);

}  // namespace windows_names
