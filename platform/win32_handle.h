// Win32 handles and error texts, for the tools. Like host/win32/, it keeps <windows.h> out of
// what includes it: a handle is held as the void* it is.
#pragma once

#include <string>

// Owns a handle (or none: null or INVALID_HANDLE_VALUE): closes it when the owner goes; handed
// on by moving.
class TWinHandle {
 public:
  explicit TWinHandle(void* Handle = nullptr) : Owned(Handle) {}
  ~TWinHandle() { Close(); }
  TWinHandle(TWinHandle&& Other) noexcept : Owned(Other.Release()) {}
  TWinHandle& operator=(TWinHandle&& Other) noexcept;
  TWinHandle(const TWinHandle&) = delete;
  TWinHandle& operator=(const TWinHandle&) = delete;

  void* Get() const { return Owned; }
  bool IsOpen() const;
  // The handle, no longer owned.
  void* Release();
  // Closes it now. False when the close reported a failure (GetLastError says which); the
  // handle is released all the same and never closed twice.
  bool Close();

 private:
  void* Owned;
};

// The system's own text for a Win32 error code, in UTF-8, without its line end: "Access is
// denied." ("error N" where the system has none).
std::string Win32ErrorText(unsigned long Error);
