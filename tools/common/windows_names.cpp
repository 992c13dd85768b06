#include "tools/common/windows_names.h"

#include <vector>

#include "runtime/text/utf8.h"

namespace windows_names {

namespace {

// The superscript digits that make COM and LPT devices as their ASCII digits do.
constexpr char32_t Superscripts[] = {0xB9, 0xB2, 0xB3};

char32_t Upper(char32_t c) { return c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c; }

bool Is(const std::vector<char32_t>& base, std::u32string_view word) {
  if (base.size() != word.size()) return false;
  for (size_t i = 0; i < word.size(); ++i)
    if (Upper(base[i]) != word[i]) return false;
  return true;
}

// The part before the first dot, with the blanks before that dot, is the device's name.
bool IsDeviceName(const std::vector<char32_t>& name) {
  std::vector<char32_t> base;
  for (char32_t c : name) {
    if (c == '.') break;
    base.push_back(c);
  }
  while (!base.empty() && base.back() == ' ') base.pop_back();
  for (std::u32string_view word : {U"CON", U"PRN", U"AUX", U"NUL", U"CONIN$", U"CONOUT$"})
    if (Is(base, word)) return true;
  if (base.size() != 4) return false;
  const std::vector<char32_t> stem(base.begin(), base.begin() + 3);
  if (!Is(stem, U"COM") && !Is(stem, U"LPT")) return false;
  const char32_t digit = base[3];
  if (digit >= '0' && digit <= '9') return true;
  for (char32_t s : Superscripts)
    if (digit == s) return true;
  return false;
}

}  // namespace

TWindowsNameFault CheckWindowsName(std::string_view Name) {
  std::vector<char32_t> name;
  for (size_t at = 0; at < Name.size();) {
    const TTextUnit unit = NextTextUnit(Name.data() + at, Name.size() - at);
    if (unit.Kind != TTextUnit::Character) return TWindowsNameFault::NotUtf8;
    name.push_back(unit.CodePoint);
    at += unit.Size;
  }
  for (char32_t c : name)
    if (c < 0x20) return TWindowsNameFault::Control;
  for (char32_t c : name)
    if (c == ':') return TWindowsNameFault::Stream;
  for (char32_t c : name)
    if (c == '\\' || c == '/') return TWindowsNameFault::Separator;
  for (char32_t c : name)
    if (c == '<' || c == '>' || c == '"' || c == '|' || c == '?' || c == '*') return TWindowsNameFault::Reserved;
  if (!name.empty() && (name.back() == '.' || name.back() == ' ')) return TWindowsNameFault::TrailingDotOrBlank;
  if (IsDeviceName(name)) return TWindowsNameFault::Device;
  return TWindowsNameFault::None;
}

TWindowsPathFault CheckWindowsPath(std::string_view Path) {
  for (size_t start = 0;;) {
    const size_t slash = Path.find('/', start);
    const std::string_view name =
        Path.substr(start, slash == std::string_view::npos ? std::string_view::npos : slash - start);
    const TWindowsNameFault fault = CheckWindowsName(name);
    if (fault != TWindowsNameFault::None) return {fault, std::string(name)};
    if (slash == std::string_view::npos) return {};
    start = slash + 1;
  }
}

std::string WindowsNameProblem(TWindowsNameFault Fault) {
  switch (Fault) {
    case TWindowsNameFault::None: break;
    case TWindowsNameFault::NotUtf8: return "is no UTF-8, and has no exact form among the UTF-16 names of Windows";
    case TWindowsNameFault::Control: return "holds a control character, which Windows does not take in a name";
    case TWindowsNameFault::Stream: return "holds ':', which Windows reads as a stream of a file or a drive";
    case TWindowsNameFault::Separator: return "holds '\\' or '/', which Windows reads as the step into another folder";
    case TWindowsNameFault::Reserved:
      return "holds one of < > \" | ? *, which Windows keeps for wildcards and redirection";
    case TWindowsNameFault::TrailingDotOrBlank:
      return "ends in a dot or a blank, which Windows drops, so that it would name another entry";
    case TWindowsNameFault::Device:
      return "is a device's name on Windows (CON, PRN, AUX, NUL, COM0 to COM9, LPT0 to LPT9, CONIN$, CONOUT$), "
             "with or without an extension, and would open the device";
  }
  return "";
}

}  // namespace windows_names
