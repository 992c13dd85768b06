// The Win32 host's progress display: a small window of its own, captioned "Setup", with the
// text "Extracting NAME..." and a progress bar of the Common Controls; its messages are served
// whenever it is updated. It has no Cancel button, and closing it does nothing: the extraction
// goes on, as it would without the window. Kept free of <windows.h>, as win32_host.h is.
#pragma once

class TWin32Progress {
 public:
  TWin32Progress() = default;
  ~TWin32Progress() { Close(); }
  TWin32Progress(const TWin32Progress&) = delete;
  TWin32Progress& operator=(const TWin32Progress&) = delete;

  bool Show(const char* AppName, unsigned Percent) noexcept;
  void Update(unsigned Percent) noexcept;
  void Close() noexcept;

 private:
  void* Window = nullptr;  // HWND
  void* Bar = nullptr;     // HWND
  void* Font = nullptr;    // HFONT
  unsigned Shown = 0;
};
