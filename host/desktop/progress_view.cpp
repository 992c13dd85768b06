// Portable: no platform calls.
#include "host/desktop/progress_view.h"

#include <cstring>

#include "runtime/text/shown_text.h"

namespace {

constexpr char LinePrefix[] = "Setup: extracting ";
constexpr size_t LinePrefixSize = sizeof LinePrefix - 1;
constexpr size_t PercentSize = 5;  // "  42%"
constexpr size_t BarCells = 20;
constexpr size_t BarSize = BarCells + 3;  // " [" and "]"
constexpr size_t CutMark = 3;             // "..."
// The least of the name worth a bar beside it.
constexpr size_t NameWithBarMin = 8;

// A percentage (above 100 counts as 100) in decimal, at least Width places wide (blanks in
// front); returns the number of characters put at Out.
size_t PutPercent(char* out, unsigned percent, size_t width) {
  if (percent > 100) percent = 100;
  char digits[3];
  size_t n = 0;
  do {
    digits[n++] = static_cast<char>('0' + percent % 10);
    percent /= 10;
  } while (percent > 0);
  size_t put = 0;
  while (put + n < width) out[put++] = ' ';
  while (n > 0) out[put++] = digits[--n];
  return put;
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
  // As the boxes on a terminal show it; a name too long is cut before a character.
  const size_t nameSize = std::strlen(appName);
  size_t taken = 0;
  const size_t shown = PutShown(TTextPolicy::Terminal, p, room, appName, nameSize, &taken);
  if (taken == nameSize) {
    p += shown;
  } else if (room >= CutMark) {
    p += PutShown(TTextPolicy::Terminal, p, room - CutMark, appName, nameSize);
    std::memcpy(p, "...", CutMark);
    p += CutMark;
  }
  *p++ = ' ';
  p += PutPercent(p, percent, PercentSize - 2);
  *p++ = '%';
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
  char shown[CTextBufferSize];
  const size_t length = PutShown(TTextPolicy::Dialog, shown, sizeof shown, appName, std::strlen(appName));

  char* p = args.Text;
  const char prefix[] = "--text=Extracting ";
  std::memcpy(p, prefix, sizeof prefix - 1);
  p += sizeof prefix - 1;
  p += PutDialogText(TDialogTextForm::ZenityMarkup, p, sizeof args.Text - (sizeof prefix - 1) - 4, shown, length);
  std::memcpy(p, "...", 4);
  const char option[] = "--percentage=";
  std::memcpy(args.Percentage, option, sizeof option - 1);
  args.Percentage[sizeof option - 1 + PutPercent(args.Percentage + sizeof option - 1, percent, 0)] = '\0';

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
  size_t n = PutPercent(line, percent, 0);
  line[n++] = '\n';
  line[n] = '\0';
  return n;
}
