// File channels on Win32: file handles, GetLastError mapped onto the file-access error codes.
#define WIN32_LEAN_AND_MEAN
#define NOMINMAX
#include <windows.h>

#include "host/host.h"
#include "host/win32/win32_host.h"
#include "runtime/exceptions.h"

int IoCodeFromWin32Error(unsigned long Err) {
  // The platform's own codes 2, 3, 4, 5 and 15 are the file-access codes of the same failures,
  // and a full disk has a code of its own. Any other number is shown as "I/O error N" and must
  // never pass for a code of the table (100 to 106 are the platform's semaphore errors).
  switch (Err) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_TOO_MANY_OPEN_FILES:
    case ERROR_ACCESS_DENIED:
    case ERROR_INVALID_DRIVE: return static_cast<int>(Err);
    case ERROR_HANDLE_DISK_FULL:
    case ERROR_DISK_FULL: return IoDiskFull;
    default: return IoPlatformError(static_cast<int>(Err));
  }
}

namespace {

HANDLE Win32Handle(TFileHandle handle) { return reinterpret_cast<HANDLE>(handle); }

int LastIoCode() { return IoCodeFromWin32Error(::GetLastError()); }

}  // namespace

int TWin32Host::OpenFile(const char* Name, bool ForWrite, TFileHandle& Handle) {
  HANDLE h;
  if (ForWrite) {
    // The loader only ever writes its own temporary file, in a folder no other account may
    // write. Opening the reparse point itself, rather than what it names, and refusing it below
    // means a link found in its place is never written through.
    h = ::CreateFileA(Name, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                      FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (h == INVALID_HANDLE_VALUE) return LastIoCode();
    BY_HANDLE_FILE_INFORMATION info;
    if (!::GetFileInformationByHandle(h, &info)) {
      int code = LastIoCode();
      ::CloseHandle(h);
      return code;
    }
    if ((info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
      ::CloseHandle(h);
      return ERROR_ACCESS_DENIED;
    }
  } else {
    h = ::CreateFileA(Name, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                      nullptr);
    if (h == INVALID_HANDLE_VALUE) return LastIoCode();
  }
  Handle = reinterpret_cast<TFileHandle>(h);
  return 0;
}

int TWin32Host::CloseFile(TFileHandle Handle) {
  if (!::CloseHandle(Win32Handle(Handle))) return LastIoCode();
  return 0;
}

int TWin32Host::ReadFile(TFileHandle Handle, void* Buffer, uint32_t Count, uint32_t& Got) {
  DWORD n = 0;
  if (!::ReadFile(Win32Handle(Handle), Buffer, Count, &n, nullptr)) return LastIoCode();
  Got = n;
  return 0;
}

int TWin32Host::WriteFile(TFileHandle Handle, const void* Buffer, uint32_t Count, uint32_t& Put) {
  DWORD n = 0;
  if (!::WriteFile(Win32Handle(Handle), Buffer, Count, &n, nullptr)) return LastIoCode();
  Put = n;
  return 0;
}

int TWin32Host::SeekFile(TFileHandle Handle, uint32_t Pos) {
  LARGE_INTEGER to;
  to.QuadPart = Pos;
  if (!::SetFilePointerEx(Win32Handle(Handle), to, nullptr, FILE_BEGIN)) return LastIoCode();
  return 0;
}

int TWin32Host::FileSize(TFileHandle Handle, uint32_t& Size) {
  LARGE_INTEGER s;
  if (!::GetFileSizeEx(Win32Handle(Handle), &s)) return LastIoCode();
  // A size that 32 bits cannot hold must not pass for a smaller one.
  if (s.QuadPart < 0 || s.QuadPart > 0xFFFFFFFFll) return ERROR_FILE_TOO_LARGE;
  Size = static_cast<uint32_t>(s.QuadPart);
  return 0;
}

int TWin32Host::FilePosition(TFileHandle Handle, uint32_t& Pos) {
  LARGE_INTEGER zero, at;
  zero.QuadPart = 0;
  if (!::SetFilePointerEx(Win32Handle(Handle), zero, &at, FILE_CURRENT)) return LastIoCode();
  if (at.QuadPart < 0 || at.QuadPart > 0xFFFFFFFFll) return ERROR_FILE_TOO_LARGE;
  Pos = static_cast<uint32_t>(at.QuadPart);
  return 0;
}
