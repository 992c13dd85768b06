// The progress window of a long extraction.
#define WIN32_LEAN_AND_MEAN
#define NOMINMAX
#include <windows.h>
#include <commctrl.h>

#include <cstring>

#include "host/win32/win32_host.h"
#include "runtime/short_string.h"

namespace {

constexpr char WindowClass[] = "SetupLoaderProgress";
// The layout at 96 dots per inch, scaled to the system's.
constexpr int ClientWidth = 380;
constexpr int Margin = 14;
constexpr int TextHeight = 20;
constexpr int Gap = 8;
constexpr int BarHeight = 18;

// comctl32 is no known DLL, so it is not imported: the system would look for it beside the
// distribution file before start-up restricts the search. Loaded here, the manifest's
// dependency resolves the name to Common Controls 6 in the system's side-by-side store before
// any folder is searched; were there none, the system folder's copy is taken. Never another.
bool CommonControlsReady() {
  static int ready = -1;
  if (ready >= 0) return ready == 1;
  ready = 0;
  HMODULE controls = ::LoadLibraryExW(L"comctl32.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
  if (controls == nullptr) return false;
  using TInitCommonControlsEx = BOOL(WINAPI*)(const INITCOMMONCONTROLSEX*);
  auto init = reinterpret_cast<TInitCommonControlsEx>(
      reinterpret_cast<void (*)()>(::GetProcAddress(controls, "InitCommonControlsEx")));
  INITCOMMONCONTROLSEX classes = {sizeof classes, ICC_PROGRESS_CLASS};
  if (init != nullptr && init(&classes)) ready = 1;
  return ready == 1;
}

LRESULT CALLBACK ProgressWindowProc(HWND window, UINT message, WPARAM w, LPARAM l) {
  // There is nothing to cancel: Alt+F4 leaves the window where it is.
  if (message == WM_CLOSE) return 0;
  return ::DefWindowProcA(window, message, w, l);
}

bool ClassReady(HINSTANCE instance) {
  static ATOM registered = 0;
  if (registered != 0) return true;
  WNDCLASSEXA windowClass = {};
  windowClass.cbSize = sizeof windowClass;
  windowClass.lpfnWndProc = ProgressWindowProc;
  windowClass.hInstance = instance;
  windowClass.hCursor = ::LoadCursorA(nullptr, reinterpret_cast<LPCSTR>(IDC_ARROW));
  windowClass.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
  windowClass.lpszClassName = WindowClass;
  // The application's icon, where the file carries one, for the task bar and the window
  // switcher; none otherwise, as the window always had. The small one the system takes from
  // the same group, at the size it wants.
  if (const unsigned icon = AppIconId(); icon != 0) windowClass.hIcon = ::LoadIconA(instance, MAKEINTRESOURCEA(icon));
  registered = ::RegisterClassExA(&windowClass);
  return registered != 0;
}

// What arrived for the window (paint, move, the bar's animation), a few times a second.
void ServeMessages() {
  MSG msg;
  while (::PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
    ::TranslateMessage(&msg);
    ::DispatchMessageA(&msg);
  }
}

int SystemDpi() {
  HDC screen = ::GetDC(nullptr);
  if (screen == nullptr) return 96;
  int dpi = ::GetDeviceCaps(screen, LOGPIXELSY);
  ::ReleaseDC(nullptr, screen);
  return dpi > 0 ? dpi : 96;
}

// "Extracting NAME...", the name cut at 255 bytes and shown as the boxes show it (without a
// character that the cut would leave part of).
void ExtractingText(const char* appName, char* text) {
  std::string_view name(appName);
  if (name.size() > TShortString::Capacity) name = name.substr(0, TShortString::Capacity);
  char* p = text;
  std::memcpy(p, "Extracting ", 11);
  p += 11;
  PutBoxText(p, TShortString::Capacity, name);
  std::memcpy(p + std::strlen(p), "...", 4);
}

}  // namespace

uint64_t TWin32Host::MonotonicMs() { return ::GetTickCount64(); }

bool TWin32Host::ShowProgress(const char* AppName, unsigned Percent) noexcept {
  return Progress.Show(AppName, Percent);
}
void TWin32Host::UpdateProgress(unsigned Percent) noexcept { Progress.Update(Percent); }
void TWin32Host::CloseProgress() noexcept { Progress.Close(); }

bool TWin32Progress::Show(const char* appName, unsigned percent) noexcept {
  Close();
  HINSTANCE instance = ::GetModuleHandleA(nullptr);
  if (!CommonControlsReady() || !ClassReady(instance)) return false;

  const int dpi = SystemDpi();
  auto scaled = [dpi](int size) { return ::MulDiv(size, dpi, 96); };
  const int width = scaled(ClientWidth), margin = scaled(Margin), textHeight = scaled(TextHeight);
  const int gap = scaled(Gap), barHeight = scaled(BarHeight);
  const int height = 2 * margin + textHeight + gap + barHeight;
  // A caption and no system menu: no close button.
  const DWORD style = WS_OVERLAPPED | WS_CAPTION;
  RECT frame = {0, 0, width, height};
  ::AdjustWindowRectEx(&frame, style, FALSE, 0);
  RECT work = {0, 0, 800, 600};
  ::SystemParametersInfoA(SPI_GETWORKAREA, 0, &work, 0);
  const int outerWidth = frame.right - frame.left, outerHeight = frame.bottom - frame.top;
  HWND window = ::CreateWindowExA(0, WindowClass, "Setup", style, work.left + (work.right - work.left - outerWidth) / 2,
                                  work.top + (work.bottom - work.top - outerHeight) / 2, outerWidth, outerHeight,
                                  nullptr, nullptr, instance, nullptr);
  if (window == nullptr) return false;

  char text[TShortString::Capacity + 16];
  ExtractingText(appName, text);
  // The name as the prompt shows it: no '&' taken for a mnemonic, the end cut with an ellipsis.
  HWND label = ::CreateWindowExA(0, "STATIC", text, WS_CHILD | WS_VISIBLE | SS_LEFT | SS_NOPREFIX | SS_ENDELLIPSIS,
                                 margin, margin, width - 2 * margin, textHeight, window, nullptr, instance, nullptr);
  HWND bar = ::CreateWindowExA(0, PROGRESS_CLASSA, nullptr, WS_CHILD | WS_VISIBLE, margin, margin + textHeight + gap,
                               width - 2 * margin, barHeight, window, nullptr, instance, nullptr);
  if (label == nullptr || bar == nullptr) {
    ::DestroyWindow(window);
    return false;
  }
  NONCLIENTMETRICSW metrics = {};
  metrics.cbSize = sizeof metrics;
  HFONT font = ::SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0)
                   ? ::CreateFontIndirectW(&metrics.lfMessageFont)
                   : nullptr;
  if (font != nullptr) ::SendMessageA(label, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
  ::SendMessageA(bar, PBM_SETRANGE32, 0, 100);
  ::SendMessageA(bar, PBM_SETPOS, percent, 0);

  Window = window;
  Bar = bar;
  Font = font;
  Shown = percent;
  ::ShowWindow(window, SW_SHOWNORMAL);
  ::UpdateWindow(window);
  ServeMessages();
  return true;
}

void TWin32Progress::Update(unsigned percent) noexcept {
  if (Window == nullptr) return;
  if (percent != Shown) {
    Shown = percent;
    ::SendMessageA(static_cast<HWND>(Bar), PBM_SETPOS, percent, 0);
  }
  ServeMessages();
}

void TWin32Progress::Close() noexcept {
  if (Window != nullptr) ::DestroyWindow(static_cast<HWND>(Window));
  if (Font != nullptr) ::DeleteObject(static_cast<HFONT>(Font));
  Window = Bar = Font = nullptr;
}
