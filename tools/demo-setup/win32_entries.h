// The entries of a folder on Windows as demo-setup's install target reaches them: through the
// folder's open handle, one name at a time (NtCreateFile with the folder as its root, the
// system's own form of POSIX's *at() calls), never through a reparse point, names in UTF-16
// looked up as every Win32 program looks them up, without regard to letter case. For the
// Windows sources of demo-setup alone: it includes <windows.h>.
#pragma once

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#include <winternl.h>
// The install target's CreateFile is its own (install_target.h), whichever header comes first.
#undef CreateFile

#include <cstdint>
#include <string>

#include "platform/win32_handle.h"

namespace demo_setup::win32_entries {

// The NTSTATUS values told apart (ntstatus.h's, which <windows.h> cannot be included with).
constexpr NTSTATUS StatusObjectNameCollision = static_cast<NTSTATUS>(0xC0000035);
constexpr NTSTATUS StatusObjectNameNotFound = static_cast<NTSTATUS>(0xC0000034);
constexpr NTSTATUS StatusNotADirectory = static_cast<NTSTATUS>(0xC0000103);

// What a folder on the way is held open for: to make entries in it and to look it over. Never
// the right to remove it, which would keep other programs from opening it.
constexpr ACCESS_MASK FolderAccess =
    FILE_LIST_DIRECTORY | FILE_ADD_FILE | FILE_ADD_SUBDIRECTORY | FILE_TRAVERSE | FILE_READ_ATTRIBUTES | SYNCHRONIZE;
constexpr ULONG ShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// The system's words for a Win32 error code or an NTSTATUS.
std::string ErrorText(DWORD Error);
std::string StatusText(NTSTATUS Status);

// Text in UTF-16, exactly; throws EInstallError for text that is no UTF-8.
std::wstring Wide(const std::string& Text);
// Text in UTF-8, for messages.
std::string Utf8(const std::wstring& Text);

// Opens or makes (Disposition: FILE_OPEN, FILE_CREATE) the entry Name in the folder At, taking a
// reparse point for itself; Status says how it went. Options adds FILE_DIRECTORY_FILE or
// FILE_NON_DIRECTORY_FILE.
TWinHandle OpenIn(HANDLE At, const std::wstring& Name, ACCESS_MASK Access, ULONG Share, ULONG Disposition,
                  ULONG Options, NTSTATUS& Status);

// What an open entry is: its attributes, and its identity (volume and file index).
struct TEntryInfo {
  DWORD Attributes = 0;
  uint64_t Volume = 0, Index = 0;
};
bool InfoOf(HANDLE H, TEntryInfo& Info);  // false: GetLastError says why
inline bool IsLink(const TEntryInfo& Info) { return (Info.Attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0; }

// The full path the system gives the open entry, every link and short name on the way resolved,
// in the letter case its names were made with: what the entry is, wherever it was reached
// from. Empty when the system does not say.
std::wstring FinalPath(HANDLE H);

// True when the open entry H is the entry Name of the folder whose final path is Folder:
// reached neither through a link (which the system took no reparse point for) nor by a short
// name. Found gets H's final path.
bool IsEntryOf(HANDLE H, const std::wstring& Folder, const std::wstring& Name, std::wstring& Found);

// Path as the system takes it without its limit of MAX_PATH characters: full, and behind "\\?\"
// (or "\\?\UNC\" for a share). Throws EInstallError naming Shown.
std::wstring FullPath(const std::wstring& Path, const std::string& Shown);

// Gives the open file H the name Name in the folder At, unless an entry has that name there
// (in any letter case: StatusObjectNameCollision). H needs the right to be removed (DELETE).
NTSTATUS RenameInto(HANDLE H, HANDLE At, const std::wstring& Name);

// Marks the open entry for removal and closes it: it goes with its last handle. False when it
// stays.
bool Dispose(TWinHandle& Entry);

}  // namespace demo_setup::win32_entries
