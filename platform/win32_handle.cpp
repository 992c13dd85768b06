#define WIN32_LEAN_AND_MEAN
#define NOMINMAX
#include <windows.h>

#include "platform/win32_handle.h"

TWinHandle& TWinHandle::operator=(TWinHandle&& Other) noexcept {
  if (this != &Other) {
    Close();
    Owned = Other.Release();
  }
  return *this;
}

bool TWinHandle::IsOpen() const { return Owned != nullptr && Owned != INVALID_HANDLE_VALUE; }

void* TWinHandle::Release() {
  void* h = Owned;
  Owned = nullptr;
  return h;
}

bool TWinHandle::Close() {
  if (!IsOpen()) return true;
  return ::CloseHandle(Release()) != 0;
}

std::string Win32ErrorText(unsigned long Error) {
  wchar_t* text = nullptr;
  const DWORD n = ::FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, Error,
      MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT), reinterpret_cast<wchar_t*>(&text), 0, nullptr);
  std::string out;
  if (n > 0) {
    const int bytes = ::WideCharToMultiByte(CP_UTF8, 0, text, static_cast<int>(n), nullptr, 0, nullptr, nullptr);
    if (bytes > 0) {
      out.resize(static_cast<size_t>(bytes));
      ::WideCharToMultiByte(CP_UTF8, 0, text, static_cast<int>(n), out.data(), bytes, nullptr, nullptr);
    }
  }
  if (text != nullptr) ::LocalFree(text);
  while (!out.empty() && (out.back() == '\n' || out.back() == '\r' || out.back() == ' ')) out.pop_back();
  if (out.empty()) out = "error " + std::to_string(Error);
  return out;
}
