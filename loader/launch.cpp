// Portable: no platform calls.
#include "loader/launch.h"

#include <initializer_list>
#include <string_view>

#include "host/host.h"
#include "loader/cmdline.h"
#include "runtime/exceptions.h"
#include "runtime/format.h"

namespace {

constexpr char CannotExecute[] = "Unable to execute file in the temporary directory. Setup aborted";
constexpr char NoResources[] =
    "Unable to start the setup program: not enough memory, or too many programs running. Setup aborted";
constexpr char ExePathCannotBePassedOn[] =
    "The path of this setup file cannot be passed on to the setup program (too long, or holding a quote). "
    "Setup aborted";
constexpr char TempPathCannotBePassedOn[] =
    "The path of the temporary file cannot be passed on to the setup program (too long, or holding a quote). "
    "Setup aborted";
constexpr char ParamsCannotBePassedOn[] =
    "The parameters given to this setup cannot be passed on to the setup program whole (255 characters at most, "
    "with the path of this setup file). Setup aborted";

bool HoldsDelimiter(std::string_view text) {
  for (char c : text) {
    auto b = static_cast<unsigned char>(c);
    if (b >= 0x01 && b <= 0x20) return true;
  }
  return false;
}

bool HoldsQuote(std::string_view text) { return text.find('"') != std::string_view::npos; }

// A path with a delimiter byte in it would fall apart into several parameters: quoted. A path
// without one is written exactly as it is. False when the result would not fit whole.
bool AppendQuotedIfNeeded(TShortString& to, std::string_view path) {
  bool quote = HoldsDelimiter(path);
  if (to.size() + path.size() + (quote ? 2 : 0) > TShortString::Capacity) return false;
  if (quote) to.Append('"');
  to.Append(path);
  if (quote) to.Append('"');
  return true;
}

// True when scanning Line's parameters gives back Items, in order, each exactly.
bool ScansBackTo(const TShortString& line, std::initializer_list<std::string_view> items) {
  char text[CTextBufferSize];
  const char* p = ToCText(line, text);
  for (std::string_view item : items) {
    TShortString got;
    p = ScanParam(p, got);
    if (got.view() != item) return false;
  }
  return true;
}

[[noreturn]] void Refuse(const char* why) { throw Exception(why); }

// The parameters for a host that hands each item over whole: nothing is quoted.
void BuildElements(const TShortString& exePath, const TShortString& offset0, const TShortString& offset1,
                   TSetupParams& params) {
  for (std::string_view fixed : {std::string_view("/SL"), exePath.view(), offset0.view(), offset1.view()})
    if (!params.Add(fixed)) Refuse(ExePathCannotBePassedOn);
  int elements = Host().ParamElementCount();
  for (int i = 1; i <= elements; ++i)
    if (!params.Add(Host().ParamElement(i))) Refuse(ParamsCannotBePassedOn);
}

// The parameters for a host whose command line is one text: FileName and the parameters share
// its 255 characters, and each path must scan back whole.
void BuildFlat(const TShortString& fileName, const TShortString& exePath, const TShortString& offset0,
               const TShortString& offset1, TSetupParams& params) {
  if (HoldsQuote(fileName.view())) Refuse(TempPathCannotBePassedOn);
  if (HoldsQuote(exePath.view())) Refuse(ExePathCannotBePassedOn);
  TShortString quotedExe;
  TShortString line;
  bool fits = AppendQuotedIfNeeded(quotedExe, exePath.view()) && params.Add("/SL") && params.Add(quotedExe.view()) &&
              params.Add(offset0.view()) && params.Add(offset1.view()) && FlatCommandLine(fileName, params, line) &&
              ScansBackTo(line, {fileName.view(), "/SL", exePath.view(), offset0.view(), offset1.view()});
  // Both paths take the room; the longer one is named.
  if (!fits) Refuse(fileName.size() > exePath.size() ? TempPathCannotBePassedOn : ExePathCannotBePassedOn);
  if (!params.Add(GetCmdTail().view()) || !FlatCommandLine(fileName, params, line)) Refuse(ParamsCannotBePassedOn);
}

}  // namespace

void BuildSetupParams(const TShortString& FileName, const TShortString& ExePath, uint32_t Offset0, uint32_t Offset1,
                      TSetupParams& Params) {
  const TShortString offset0 = FormatShort("%d", {static_cast<int32_t>(Offset0)});
  const TShortString offset1 = FormatShort("%d", {static_cast<int32_t>(Offset1)});
  if (Host().ParamElementCount() >= 0) {
    BuildElements(ExePath, offset0, offset1, Params);
  } else {
    BuildFlat(FileName, ExePath, offset0, offset1, Params);
  }
}

bool FlatCommandLine(const TShortString& FileName, const TSetupParams& Params, TShortString& Line) {
  Line = TShortString();
  if (!AppendQuotedIfNeeded(Line, FileName.view())) return false;
  TShortString joined = Params.Joined();
  if (Line.size() + 1 + joined.size() > TShortString::Capacity) return false;
  Line.Append(' ').Append(joined.view());
  return ScansBackTo(Line, {FileName.view()});
}

int RunAndWait(const TShortString& FileName, const TSetupParams& Params) {
  char fileName[CTextBufferSize];
  TInstance inst = Host().StartProgram(ToCText(FileName, fileName), Params, SwShow);
  if (inst == NotStartedNoResources) throw Exception(NoResources);
  if (inst < FirstValidInstance) throw Exception(CannotExecute);
  return Host().WaitForProgram(inst);
}
