// Portable: no platform calls.
#include "host/desktop/desktop_dialog.h"

#include <cstdint>
#include <cstring>


namespace {

// The length of the sound UTF-8 sequence at p (at most `left` bytes), or 0 when there is none:
// no overlong forms, no surrogates, nothing beyond U+10FFFF.
size_t Utf8SequenceAt(const unsigned char* p, size_t left) {
  unsigned char b = p[0];
  if (b < 0x80) return 1;
  size_t len;
  unsigned char low = 0x80, high = 0xBF;  // the range of the second byte
  if (b >= 0xC2 && b <= 0xDF) {
    len = 2;
  } else if (b >= 0xE0 && b <= 0xEF) {
    len = 3;
    if (b == 0xE0) low = 0xA0;
    if (b == 0xED) high = 0x9F;
  } else if (b >= 0xF0 && b <= 0xF4) {
    len = 4;
    if (b == 0xF0) low = 0x90;
    if (b == 0xF4) high = 0x8F;
  } else {
    return 0;
  }
  if (left < len || p[1] < low || p[1] > high) return 0;
  for (size_t i = 2; i < len; ++i)
    if (p[i] < 0x80 || p[i] > 0xBF) return 0;
  return len;
}

}  // namespace

size_t PutShown(char* to, size_t room, const char* text, size_t left, bool utf8Only, size_t* taken) {
  const char* start = text;
  size_t put = 0;
  while (left > 0) {
    TShownStep step = ShowStep(text, left, utf8Only);
    if (put + step.ShownLength > room) break;
    std::memcpy(to + put, step.Shown, step.ShownLength);
    put += step.ShownLength;
    text += step.Taken;
    left -= step.Taken;
  }
  if (taken != nullptr) *taken = static_cast<size_t>(text - start);
  return put;
}

void AppendShown(char* to, size_t used, size_t room, const char* text) {
  to[used + PutShown(to + used, room - used, text, std::strlen(text), true)] = '\0';
}

namespace {

// The code point of the sound UTF-8 sequence of `len` bytes at p.
uint32_t CodePoint(const unsigned char* p, size_t len) {
  if (len == 1) return p[0];
  uint32_t cp = p[0] & (0x7Fu >> len);
  for (size_t i = 1; i < len; ++i) cp = (cp << 6) | (p[i] & 0x3Fu);
  return cp;
}

bool Steers(uint32_t cp) {
  return cp < 0x20 || (cp >= 0x7F && cp <= 0x9F) || (cp >= 0x202A && cp <= 0x202E) || (cp >= 0x2066 && cp <= 0x2069);
}

// prefix (at most 15 bytes), then text as shown, cut at TextMax bytes.
void Put(char* to, const char* prefix, const char* text) {
  size_t used = std::strlen(prefix);
  std::memcpy(to, prefix, used);
  AppendShown(to, used, used + TDialogArgs::TextMax, text);
}

}  // namespace

TDialogProgram ChooseDialogProgram(TStandardInput input, bool desktopSession, bool zenityFound, bool kdialogFound) {
  // A pipe or a file answers as it did (echo y | ./setup); a terminal has its user.
  bool consoleAnswers = input == TStandardInput::Terminal || input == TStandardInput::Pipe ||
                        input == TStandardInput::File;
  if (consoleAnswers || !desktopSession) return TDialogProgram::None;
  if (zenityFound) return TDialogProgram::Zenity;
  if (kdialogFound) return TDialogProgram::Kdialog;
  return TDialogProgram::None;
}

const char* DialogProgramName(TDialogProgram program) {
  switch (program) {
    case TDialogProgram::Zenity: return "zenity";
    case TDialogProgram::Kdialog: return "kdialog";
    case TDialogProgram::None: break;
  }
  return "";
}

TShownStep ShowStep(const char* P, size_t Left, bool Utf8Only) {
  auto p = reinterpret_cast<const unsigned char*>(P);
  size_t len = Utf8SequenceAt(p, Left);
  if (len == 0) {
    // No UTF-8 here: one byte of another character set, or of nothing a dialog can show.
    bool shown = !Utf8Only && p[0] >= 0xA0;
    return {1, shown ? P : "?", 1};
  }
  if (Steers(CodePoint(p, len))) return {len, "?", 1};
  return {len, P, len};
}

void BuildDialogArgs(TDialogProgram program, const char* path, bool yesNo, const char* caption, const char* text,
                     TDialogArgs& args) {
  const char** item = args.Items;
  *item++ = path;
  if (program == TDialogProgram::Zenity) {
    // Each value joined to its option: no text can be taken for an option of its own.
    Put(args.Title, "--title=", caption);
    Put(args.Text, "--text=", text);
    *item++ = yesNo ? "--question" : "--error";
    *item++ = args.Title;
    *item++ = "--no-markup";
    *item++ = args.Text;
  } else {
    // kdialog takes the argument behind an option as its value, whatever it begins with.
    Put(args.Title, "", caption);
    Put(args.Text, "", text);
    *item++ = "--title";
    *item++ = args.Title;
    *item++ = yesNo ? "--yesno" : "--error";
    *item++ = args.Text;
  }
  *item = nullptr;
}

TAnswer DialogAnswer(int exitCode) {
  if (!DialogShown(exitCode)) return TAnswer::NotAsked;
  return exitCode == 0 ? TAnswer::Yes : TAnswer::No;
}

bool DialogShown(int exitCode) { return exitCode == 0 || exitCode == 1; }
