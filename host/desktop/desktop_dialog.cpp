// Portable: no platform calls.
#include "host/desktop/desktop_dialog.h"

#include <cstring>

#include "runtime/text/shown_text.h"

namespace {

// prefix (at most 15 bytes), then caption as a dialog shows it, cut at TextMax bytes; then a NUL.
void PutTitle(char* to, const char* prefix, const char* caption) {
  const size_t used = std::strlen(prefix);
  std::memcpy(to, prefix, used);
  AppendShown(TTextPolicy::Dialog, to, used, used + TDialogArgs::TextMax, caption);
}

// prefix (at most 15 bytes), then text as a dialog shows it, cut at TextMax bytes, in the form
// its program needs; then a NUL.
void PutText(char (&to)[sizeof TDialogArgs::Text], const char* prefix, const char* text, TDialogTextForm form) {
  size_t used = std::strlen(prefix);
  std::memcpy(to, prefix, used);
  char shown[TDialogArgs::TextMax];
  const size_t length = PutShown(TTextPolicy::Dialog, shown, sizeof shown, text, std::strlen(text));
  used += PutDialogText(form, to + used, sizeof to - used - 1, shown, length);
  to[used] = '\0';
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

void BuildDialogArgs(TDialogProgram program, const char* path, bool yesNo, const char* caption, const char* text,
                     TDialogArgs& args) {
  const char** item = args.Items;
  *item++ = path;
  if (program == TDialogProgram::Zenity) {
    // Each value joined to its option: no text can be taken for an option of its own.
    PutTitle(args.Title, "--title=", caption);
    PutText(args.Text, "--text=", text, TDialogTextForm::ZenityText);
    *item++ = yesNo ? "--question" : "--error";
    *item++ = args.Title;
    *item++ = "--no-markup";
    *item++ = args.Text;
  } else {
    // kdialog takes the argument behind an option as its value, whatever it begins with.
    PutTitle(args.Title, "", caption);
    PutText(args.Text, "", text, TDialogTextForm::KdialogText);
    *item++ = "--title";
    *item++ = args.Title;
    *item++ = yesNo ? "--yesno" : "--error";
    *item++ = args.Text;
  }
  *item = nullptr;
}

TAnswer DialogAnswer(TDialogProgram program, int exitCode) {
  if (!DialogShown(program, exitCode)) return TAnswer::NotAsked;
  return exitCode == 0 ? TAnswer::Yes : TAnswer::No;
}

bool DialogShown(TDialogProgram program, int exitCode) {
  return exitCode == 0 || exitCode == 1 || (program == TDialogProgram::Kdialog && exitCode == 2);
}
