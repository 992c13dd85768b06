// File channels on Win32: file handles, GetLastError mapped onto the file-access error codes.
#define WIN32_LEAN_AND_MEAN
#define NOMINMAX
#include <windows.h>

#include "host/exceptions.h"
#include "host/win32/win32_host.h"

int IoCodeFromWin32Error(unsigned long err) {
  // The platform's own codes 2, 3, 4, 5 and 15 are the file-access codes of the same failures,
  // and a full disk has a code of its own. Any other number is shown as "I/O error N" and must
  // never pass for a code of the table (100 to 106 are the platform's semaphore errors).
  switch (err) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_TOO_MANY_OPEN_FILES:
    case ERROR_ACCESS_DENIED:
    case ERROR_INVALID_DRIVE: return static_cast<int>(err);
    case ERROR_HANDLE_DISK_FULL:
    case ERROR_DISK_FULL: return IoDiskFull;
    default: return IoPlatformError(static_cast<int>(err));
  }
}

namespace {

HANDLE Handle(TFileHandle handle) { return reinterpret_cast<HANDLE>(handle); }

int LastIoCode() { return IoCodeFromWin32Error(::GetLastError()); }

}  // namespace

int TWin32Host::OpenFile(const char* name, bool forWrite, TFileHandle& handle) {
  HANDLE h;
  if (forWrite) {
    // The loader only ever writes its own temporary file, in a folder no other account may
    // write. Opening the reparse point itself, rather than what it names, and refusing it below
    // means a link found in its place is never written through.
    h = ::CreateFileA(name, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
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
    h = ::CreateFileA(name, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                      nullptr);
    if (h == INVALID_HANDLE_VALUE) return LastIoCode();
  }
  handle = reinterpret_cast<TFileHandle>(h);
  return 0;
}

int TWin32Host::CloseFile(TFileHandle handle) {
  if (!::CloseHandle(Handle(handle))) return LastIoCode();
  return 0;
}

int TWin32Host::ReadFile(TFileHandle handle, void* buffer, uint32_t count, uint32_t& got) {
  DWORD n = 0;
  if (!::ReadFile(Handle(handle), buffer, count, &n, nullptr)) return LastIoCode();
  got = n;
  return 0;
}

int TWin32Host::WriteFile(TFileHandle handle, const void* buffer, uint32_t count, uint32_t& put) {
  DWORD n = 0;
  if (!::WriteFile(Handle(handle), buffer, count, &n, nullptr)) return LastIoCode();
  put = n;
  return 0;
}

int TWin32Host::SeekFile(TFileHandle handle, uint32_t pos) {
  LARGE_INTEGER to;
  to.QuadPart = pos;
  if (!::SetFilePointerEx(Handle(handle), to, nullptr, FILE_BEGIN)) return LastIoCode();
  return 0;
}

int TWin32Host::FileSize(TFileHandle handle, uint32_t& size) {
  LARGE_INTEGER s;
  if (!::GetFileSizeEx(Handle(handle), &s)) return LastIoCode();
  // A size that 32 bits cannot hold must not pass for a smaller one.
  if (s.QuadPart < 0 || s.QuadPart > 0xFFFFFFFFll) return ERROR_FILE_TOO_LARGE;
  size = static_cast<uint32_t>(s.QuadPart);
  return 0;
}

int TWin32Host::FilePosition(TFileHandle handle, uint32_t& pos) {
  LARGE_INTEGER zero, at;
  zero.QuadPart = 0;
  if (!::SetFilePointerEx(Handle(handle), zero, &at, FILE_CURRENT)) return LastIoCode();
  if (at.QuadPart < 0 || at.QuadPart > 0xFFFFFFFFll) return ERROR_FILE_TOO_LARGE;
  pos = static_cast<uint32_t>(at.QuadPart);
  return 0;
}
