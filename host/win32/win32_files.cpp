// File channels on Win32: file handles, GetLastError mapped onto the file-access error codes.
#define WIN32_LEAN_AND_MEAN
#define NOMINMAX
#include <windows.h>

#include "host/host.h"
#include "host/win32/win32_host.h"

TIoError IoErrorFromWin32Error(unsigned long Err) {
  // The platform's own codes 2, 3, 4, 5 and 15 are the file-access codes of the same failures,
  // and a full disk has a code of its own. Any other number is shown as "I/O error N" and must
  // never pass for a code of the table (100 to 106 are the platform's semaphore errors).
  switch (Err) {
    case ERROR_FILE_NOT_FOUND: return IoFault(TIoCode::FileNotFound);
    case ERROR_PATH_NOT_FOUND: return IoFault(TIoCode::InvalidFilename);
    case ERROR_TOO_MANY_OPEN_FILES: return IoFault(TIoCode::TooManyOpenFiles);
    case ERROR_ACCESS_DENIED: return IoFault(TIoCode::AccessDenied);
    case ERROR_INVALID_DRIVE: return IoFault(TIoCode::InvalidDrive);
    case ERROR_HANDLE_DISK_FULL:
    case ERROR_DISK_FULL: return IoFault(TIoCode::DiskFull);
    default: return IoSystemError(static_cast<int>(Err));
  }
}

namespace {

HANDLE Win32Handle(TFileHandle handle) { return reinterpret_cast<HANDLE>(handle); }

TIoError LastIoError() { return IoErrorFromWin32Error(::GetLastError()); }

}  // namespace

TIoError TWin32Host::OpenRead(const char* Name, TFaultFile File, TFileChannel& F) {
  HANDLE h = ::CreateFileA(Name, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                           nullptr);
  if (h == INVALID_HANDLE_VALUE) return LastIoError();
  F = TFileChannel();
  F.Device = &Files;
  F.Handle = reinterpret_cast<TFileHandle>(h);
  F.File = File;
  return IoOk();
}

TIoError TWin32Host::OpenTempWriter(TTempProgram& Program, TFileChannel& Writer) {
  if (!Holds(Program)) return IoFault(TIoCode::NotOpen);
  // Once the program has been started, the file is not written any more.
  if (Temp.Started) return IoFault(TIoCode::AccessDenied);
  // The file lies in a folder no other account may write. Opening the reparse point itself,
  // rather than what it names, and refusing it below means a link found in its place is never
  // written through.
  HANDLE h = ::CreateFileA(Temp.File, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                           FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (h == INVALID_HANDLE_VALUE) return LastIoError();
  BY_HANDLE_FILE_INFORMATION info;
  if (!::GetFileInformationByHandle(h, &info)) {
    TIoError error = LastIoError();
    ::CloseHandle(h);
    return error;
  }
  if ((info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
    ::CloseHandle(h);
    return IoFault(TIoCode::AccessDenied);
  }
  Writer = TFileChannel();
  Writer.Device = &Files;
  Writer.Handle = reinterpret_cast<TFileHandle>(h);
  Writer.File = TFaultFile::TempFile;
  Writer.WriteUnit = HostWriteUnitBytes;
  return IoOk();
}

TIoError TWin32Files::Close(TFileHandle Handle) {
  if (!::CloseHandle(Win32Handle(Handle))) return LastIoError();
  return IoOk();
}

TIoError TWin32Files::Read(TFileHandle Handle, void* Buffer, uint32_t Count, uint32_t& Got) {
  DWORD n = 0;
  if (!::ReadFile(Win32Handle(Handle), Buffer, Count, &n, nullptr)) return LastIoError();
  Got = n;
  return IoOk();
}

TIoError TWin32Files::Write(TFileHandle Handle, const void* Buffer, uint32_t Count, uint32_t& Put) {
  DWORD n = 0;
  if (!::WriteFile(Win32Handle(Handle), Buffer, Count, &n, nullptr)) return LastIoError();
  Put = n;
  return IoOk();
}

TIoError TWin32Files::Seek(TFileHandle Handle, uint32_t Pos) {
  LARGE_INTEGER to;
  to.QuadPart = Pos;
  if (!::SetFilePointerEx(Win32Handle(Handle), to, nullptr, FILE_BEGIN)) return LastIoError();
  return IoOk();
}

TIoError TWin32Files::Size(TFileHandle Handle, uint32_t& Size) {
  LARGE_INTEGER s;
  if (!::GetFileSizeEx(Win32Handle(Handle), &s)) return LastIoError();
  // A size that 32 bits cannot hold must not pass for a smaller one.
  if (s.QuadPart < 0 || s.QuadPart > 0xFFFFFFFFll) return IoErrorFromWin32Error(ERROR_FILE_TOO_LARGE);
  Size = static_cast<uint32_t>(s.QuadPart);
  return IoOk();
}

TIoError TWin32Files::Position(TFileHandle Handle, uint32_t& Pos) {
  LARGE_INTEGER zero, at;
  zero.QuadPart = 0;
  if (!::SetFilePointerEx(Win32Handle(Handle), zero, &at, FILE_CURRENT)) return LastIoError();
  if (at.QuadPart < 0 || at.QuadPart > 0xFFFFFFFFll) return IoErrorFromWin32Error(ERROR_FILE_TOO_LARGE);
  Pos = static_cast<uint32_t>(at.QuadPart);
  return IoOk();
}
