// Portable: no platform calls.
#include "host/win32/win32_command_line.h"

#include <cstddef>

namespace {

bool HoldsDelimiter(std::string_view text) {
  for (char c : text) {
    auto b = static_cast<unsigned char>(c);
    if (b >= 0x01 && b <= 0x20) return true;
  }
  return false;
}

// Whether the text comes back whole as one parameter once it is quoted where it needs to be.
bool Carried(std::string_view text) { return !text.empty() && text.find('"') == std::string_view::npos; }

// How many characters the item takes in the line.
size_t Width(std::string_view text, bool asArgument) { return text.size() + (asArgument && HoldsDelimiter(text) ? 2 : 0); }

// Appends as much of the item as fits, quoted where it needs to be.
void Put(TShortString& to, std::string_view text, bool asArgument) {
  const bool quote = asArgument && HoldsDelimiter(text);
  if (quote) to.Append('"');
  to.Append(text);
  if (quote) to.Append('"');
}

}  // namespace

TArgsFit FitFlatCommandLine(std::string_view ProgramPath, const TArgList& Args) {
  TArgsFit fit;
  fit.PathInLine = true;
  if (!Carried(ProgramPath)) {
    fit.Part = TArgsFit::TPart::ProgramPath;
    return fit;
  }
  size_t length = Width(ProgramPath, true);
  for (int i = 0; i < Args.Count(); ++i) {
    const bool asArgument = Args.Form(i) == TArgForm::Argument;
    if (asArgument && !Carried(Args.Item(i))) {
      fit.Part = TArgsFit::TPart::Item;
      fit.Item = i;
      return fit;
    }
    length += 1 + Width(Args.Item(i), asArgument);
  }
  // The line behind the path always has its blank, also with no items.
  if (Args.Count() == 0) length += 1;
  if (length > TShortString::Capacity) fit.Part = TArgsFit::TPart::Length;
  return fit;
}

TShortString FlatParams(const TArgList& Args) {
  TShortString params;
  for (int i = 0; i < Args.Count(); ++i) {
    if (i > 0) params.Append(' ');
    Put(params, Args.Item(i), Args.Form(i) == TArgForm::Argument);
  }
  return params;
}

bool FlatCommandLine(std::string_view ProgramPath, const TArgList& Args, TShortString& Line) {
  if (FitFlatCommandLine(ProgramPath, Args).Part != TArgsFit::TPart::None) return false;
  Line = TShortString();
  Put(Line, ProgramPath, true);
  Line.Append(' ').Append(FlatParams(Args).view());
  return true;
}
