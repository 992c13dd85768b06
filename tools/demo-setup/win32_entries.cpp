#include "tools/demo-setup/win32_entries.h"

#include <cstring>
#include <vector>

#include "runtime/text/shown_string.h"
#include "tools/common/utf16.h"
#include "tools/demo-setup/install_target.h"

namespace demo_setup::win32_entries {

std::string ErrorText(DWORD error) { return Win32ErrorText(error); }
std::string StatusText(NTSTATUS status) { return Win32ErrorText(::RtlNtStatusToDosError(status)); }

std::wstring Wide(const std::string& text) {
  std::u16string utf16;
  if (!text16::Utf8ToUtf16(text, utf16)) throw EInstallError(Quoted(text) + " is no UTF-8, and has no name on Windows");
  return std::wstring(utf16.begin(), utf16.end());
}

std::string Utf8(const std::wstring& text) {
  std::string out;
  if (!text16::Utf16ToUtf8(std::u16string(text.begin(), text.end()), out)) return "(a name that is no Unicode)";
  return out;
}

TWinHandle OpenIn(HANDLE at, const std::wstring& name, ACCESS_MASK access, ULONG share, ULONG disposition,
                  ULONG options, NTSTATUS& status) {
  UNICODE_STRING u;
  u.Buffer = const_cast<wchar_t*>(name.c_str());
  u.Length = static_cast<USHORT>(name.size() * sizeof(wchar_t));
  u.MaximumLength = u.Length;
  OBJECT_ATTRIBUTES attributes;
  InitializeObjectAttributes(&attributes, &u, OBJ_CASE_INSENSITIVE, at, nullptr);
  IO_STATUS_BLOCK io;
  HANDLE h = nullptr;
  status = ::NtCreateFile(&h, access, &attributes, &io, nullptr, FILE_ATTRIBUTE_NORMAL, share, disposition,
                          options | FILE_SYNCHRONOUS_IO_NONALERT | FILE_OPEN_REPARSE_POINT, nullptr, 0);
  return TWinHandle(NT_SUCCESS(status) ? h : nullptr);
}

bool InfoOf(HANDLE h, TEntryInfo& info) {
  BY_HANDLE_FILE_INFORMATION i;
  if (!::GetFileInformationByHandle(h, &i)) return false;
  info.Attributes = i.dwFileAttributes;
  info.Volume = i.dwVolumeSerialNumber;
  info.Index = (uint64_t{i.nFileIndexHigh} << 32) | i.nFileIndexLow;
  return true;
}

std::wstring FinalPath(HANDLE h) {
  std::wstring path(MAX_PATH, L'\0');
  for (;;) {
    const DWORD n = ::GetFinalPathNameByHandleW(h, path.data(), static_cast<DWORD>(path.size()),
                                                FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
    if (n == 0) return std::wstring();
    if (n < path.size()) {
      path.resize(n);
      return path;
    }
    path.resize(n);
  }
}

// Name is compared as the system compares names, without regard to letter case.
bool IsEntryOf(HANDLE h, const std::wstring& folder, const std::wstring& name, std::wstring& found) {
  found = FinalPath(h);
  if (folder.empty() || found.empty()) return false;
  const std::wstring stem = folder.back() == L'\\' ? folder : folder + L'\\';
  if (found.size() <= stem.size() || found.compare(0, stem.size(), stem) != 0) return false;
  return ::CompareStringOrdinal(found.c_str() + stem.size(), static_cast<int>(found.size() - stem.size()), name.c_str(),
                                static_cast<int>(name.size()), TRUE) == CSTR_EQUAL;
}

std::wstring FullPath(const std::wstring& path, const std::string& shown) {
  const DWORD need = ::GetFullPathNameW(path.c_str(), 0, nullptr, nullptr);
  std::wstring full(need, L'\0');
  const DWORD n = need == 0 ? 0 : ::GetFullPathNameW(path.c_str(), need, full.data(), nullptr);
  if (n == 0 || n >= need)
    throw EInstallError("cannot find the full path of " + shown + ": " + ErrorText(::GetLastError()));
  full.resize(n);
  if (full.rfind(L"\\\\?\\", 0) == 0 || full.rfind(L"\\\\.\\", 0) == 0) return full;
  if (full.rfind(L"\\\\", 0) == 0) return L"\\\\?\\UNC\\" + full.substr(2);
  return L"\\\\?\\" + full;
}

NTSTATUS RenameInto(HANDLE h, HANDLE at, const std::wstring& name) {
  std::vector<uint8_t> buffer(sizeof(FILE_RENAME_INFO) + name.size() * sizeof(wchar_t));
  auto* rename = reinterpret_cast<FILE_RENAME_INFO*>(buffer.data());
  rename->ReplaceIfExists = FALSE;
  rename->RootDirectory = at;
  rename->FileNameLength = static_cast<DWORD>(name.size() * sizeof(wchar_t));
  std::memcpy(rename->FileName, name.data(), rename->FileNameLength);
  IO_STATUS_BLOCK io;
  return ::NtSetInformationFile(h, &io, rename, static_cast<ULONG>(buffer.size()), FileRenameInformation);
}

bool Dispose(TWinHandle& entry) {
  FILE_DISPOSITION_INFO dispose{TRUE};
  const bool marked = ::SetFileInformationByHandle(entry.Get(), FileDispositionInfo, &dispose, sizeof dispose) != 0;
  return entry.Close() && marked;
}

}  // namespace demo_setup::win32_entries
