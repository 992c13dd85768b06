// demo-setup on Windows: the same setup program as on POSIX, installing the files that
// `distpack build --files` packed into the distribution file that started it. Its arguments
// come as the system's UTF-16 (wmain) and are held in UTF-8 from there on; its lines go to a
// console as UTF-16, and to a file or a pipe as UTF-8. Started by the loader, which has no
// console, it gets a console window of its own, which closes when it ends: then its last word
// (installed, or what failed) is also shown in a message box, so that the user can read it.
#define WIN32_LEAN_AND_MEAN
#define NOMINMAX
#include <windows.h>

#include <string>
#include <vector>

#include "runtime/text/shown_string.h"
#include "tools/common/utf16.h"
#include "tools/demo-setup/installer.h"
#include "tools/demo-setup/setup_args.h"

namespace {

// As on POSIX: 0 installed; 2 a command line the loader would not have given; 3 nothing
// installed.
constexpr int ExitInstalled = 0;
constexpr int ExitUsage = 2;
constexpr int ExitFailed = 3;

// A line as the console and the box show it: no steering character of a name may steer it,
// and a byte that is no part of sound UTF-8, which UTF-16 cannot show, is a '?'.
std::string Shown(const std::string& line) { return ShownString(TTextPolicy::Dialog, line); }

std::wstring Wide(const std::string& shown) {
  std::u16string wide;
  text16::Utf8ToUtf16(shown, wide);  // shown text is sound UTF-8
  return std::wstring(wide.begin(), wide.end());
}

// True when no one else shares this program's console (the window made for it, which goes
// with it), or when it has none: nobody reads its lines once it has ended.
bool LinesGoWithUs() {
  DWORD ids[2];
  return ::GetConsoleProcessList(ids, 2) <= 1;
}

// The last word, in a box where no one will read the console.
void LastWord(const std::string& text, bool failed) {
  if (!LinesGoWithUs()) return;
  ::MessageBoxW(nullptr, Wide(text).c_str(), L"Setup", MB_OK | (failed ? MB_ICONERROR : MB_ICONINFORMATION));
}

// Writes Line and a line end to the standard stream Which; a stream that went away loses the
// line, not the install.
void PutLine(DWORD which, const std::string& line) {
  const HANDLE out = ::GetStdHandle(which);
  if (out == nullptr || out == INVALID_HANDLE_VALUE) return;
  const std::string text = line + "\r\n";
  DWORD mode;
  if (::GetConsoleMode(out, &mode)) {
    const std::wstring w = Wide(text);
    DWORD put;
    ::WriteConsoleW(out, w.c_str(), static_cast<DWORD>(w.size()), &put, nullptr);
    return;
  }
  for (size_t at = 0; at < text.size();) {
    DWORD put = 0;
    if (!::WriteFile(out, text.data() + at, static_cast<DWORD>(text.size() - at), &put, nullptr) || put == 0) return;
    at += put;
  }
}

// The full path of Folder, for the last line; Folder itself when the system cannot say.
std::string FullPathOf(const std::string& folder) {
  std::u16string wide;
  if (!text16::Utf8ToUtf16(folder, wide)) return folder;
  const std::wstring w(wide.begin(), wide.end());
  const DWORD need = ::GetFullPathNameW(w.c_str(), 0, nullptr, nullptr);
  if (need == 0) return folder;
  std::wstring full(need, L'\0');
  const DWORD n = ::GetFullPathNameW(w.c_str(), need, full.data(), nullptr);
  std::string out;
  if (n == 0 || n >= need || !text16::Utf16ToUtf8(std::u16string(full.begin(), full.begin() + n), out)) return folder;
  return out;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  // No DLL is looked for in the folder the program runs from.
  ::SetDefaultDllDirectories(LOAD_LIBRARY_SEARCH_SYSTEM32);
  std::vector<std::string> words;
  for (int i = 1; i < argc; ++i) {
    std::string word;
    const std::wstring w(argv[i]);
    if (!text16::Utf16ToUtf8(std::u16string(w.begin(), w.end()), word)) {
      PutLine(STD_ERROR_HANDLE, "demo-setup: argument " + std::to_string(i) + " is no Unicode text (a lone surrogate)");
      return ExitUsage;
    }
    words.push_back(std::move(word));
  }
  demo_setup::TSetupArgs args;
  try {
    args = demo_setup::ParseSetupArgs(words);
  } catch (const demo_setup::EArgsError& e) {
    PutLine(STD_ERROR_HANDLE, "demo-setup: " + Shown(e.what()));
    LastWord("demo-setup: " + Shown(e.what()), true);
    return ExitUsage;
  }
  try {
    const demo_setup::TInstallSummary s =
        demo_setup::RunInstall(args, [](const std::string& line) { PutLine(STD_OUTPUT_HANDLE, Shown(line)); });
    const std::string done = "installed " + std::to_string(s.Files) + " file" + (s.Files == 1 ? "" : "s") + " and " +
                             std::to_string(s.Folders) + " folder" + (s.Folders == 1 ? "" : "s") + " (" +
                             std::to_string(s.Bytes) + " bytes) into " + Shown(FullPathOf(s.Root));
    PutLine(STD_OUTPUT_HANDLE, "demo-setup: " + done);
    std::string box = done + ".";
    box[0] = 'I';
    LastWord(box, false);
  } catch (const std::exception& e) {
    const std::string why = Shown(e.what());
    PutLine(STD_ERROR_HANDLE, "demo-setup: " + why);
    PutLine(STD_ERROR_HANDLE, "demo-setup: nothing was installed; what this run wrote has been removed");
    LastWord("demo-setup: " + why + "\n\nNothing was installed; what this run wrote has been removed.", true);
    return ExitFailed;
  }
  return ExitInstalled;
}
