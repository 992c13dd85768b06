// Portable: no platform calls.
#include "host/desktop/progress_view.h"

#include <cstdio>
#include <cstring>

namespace {

constexpr char LinePrefix[] = "Setup: extracting ";
constexpr size_t LinePrefixSize = sizeof LinePrefix - 1;
constexpr size_t PercentSize = 5;  // "  42%"
constexpr size_t BarCells = 20;
constexpr size_t BarSize = BarCells + 3;  // " [" and "]"
constexpr size_t CutMark = 3;             // "..."
// The least of the name worth a bar beside it.
constexpr size_t NameWithBarMin = 8;

// The first `keep` bytes of text, moved back to the start of a character (a UTF-8 sequence's
// continuation bytes are 10xxxxxx).
size_t CharacterStart(const char* text, size_t keep) {
  while (keep > 0 && (static_cast<unsigned char>(text[keep]) & 0xC0) == 0x80) --keep;
  return keep;
}

}  // namespace

TProgressView ChooseProgressView(TDialogProgram boxes, bool stderrIsTerminal) {
  if (boxes == TDialogProgram::Zenity) return TProgressView::ZenityDialog;
  return stderrIsTerminal ? TProgressView::TerminalLine : TProgressView::None;
}

size_t BuildProgressLine(const char* appName, unsigned percent, unsigned columns, char* line) {
  if (percent > 100) percent = 100;
  // The last column stays free: a terminal that wraps on writing it would break the redraw.
  size_t usable = (columns == 0 ? 80 : columns) - 1;
  if (usable > ProgressLineMax) usable = ProgressLineMax;
  const bool bar = usable >= LinePrefixSize + NameWithBarMin + PercentSize + BarSize;
  const size_t fixed = LinePrefixSize + PercentSize + (bar ? BarSize : 0);
  const size_t room = usable > fixed ? usable - fixed : 0;

  char* p = line;
  std::memcpy(p, LinePrefix, LinePrefixSize);
  p += LinePrefixSize;
  size_t nameSize = std::strlen(appName);
  if (nameSize <= room) {
    p += PutShown(p, nameSize, appName, nameSize, false);
  } else if (room >= CutMark) {
    const size_t keep = CharacterStart(appName, room - CutMark);
    p += PutShown(p, keep, appName, keep, false);
    std::memcpy(p, "...", CutMark);
    p += CutMark;
  }
  char percentText[8];
  std::snprintf(percentText, sizeof percentText, " %3u%%", percent);
  std::memcpy(p, percentText, PercentSize);
  p += PercentSize;
  if (bar) {
    size_t filled = percent * BarCells / 100;
    *p++ = ' ';
    *p++ = '[';
    for (size_t i = 0; i < BarCells; ++i) *p++ = i < filled ? '#' : '-';
    *p++ = ']';
  }
  size_t size = static_cast<size_t>(p - line);
  // Narrower than the line without a name: the end goes.
  return size < usable ? size : usable;
}

void BuildProgressDialogArgs(const char* path, const char* appName, unsigned percent, TProgressDialogArgs& args) {
  char shown[CTextBufferSize + 1];
  AppendShown(shown, 0, CTextBufferSize, appName);

  char* p = args.Text;
  const char prefix[] = "--text=Extracting ";
  std::memcpy(p, prefix, sizeof prefix - 1);
  p += sizeof prefix - 1;
  for (const char* c = shown; *c != '\0'; ++c) {
    const char* escaped = nullptr;
    switch (*c) {
      case '&': escaped = "&amp;"; break;
      case '<': escaped = "&lt;"; break;
      case '>': escaped = "&gt;"; break;
      case '"': escaped = "&quot;"; break;
      case '\'': escaped = "&apos;"; break;
      case '\\': escaped = "\\\\"; break;
      default: *p++ = *c; continue;
    }
    size_t n = std::strlen(escaped);
    std::memcpy(p, escaped, n);
    p += n;
  }
  std::memcpy(p, "...", 4);
  std::snprintf(args.Percentage, sizeof args.Percentage, "--percentage=%u", percent > 100 ? 100 : percent);

  const char** item = args.Items;
  *item++ = path;
  *item++ = "--progress";
  *item++ = "--title=Setup";
  *item++ = args.Text;
  *item++ = args.Percentage;
  *item++ = "--auto-close";
  *item++ = "--no-cancel";
  *item = nullptr;
}

size_t ProgressDialogLine(unsigned percent, char* line) {
  int n = std::snprintf(line, 8, "%u\n", percent > 100 ? 100 : percent);
  return static_cast<size_t>(n);
}
