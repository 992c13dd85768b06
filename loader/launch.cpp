// Portable: no platform calls.
#include "loader/launch.h"

#include <string_view>

#include "loader/abort.h"
#include "loader/cmdline.h"
#include "runtime/format.h"

namespace {

using TPart = TArgsFit::TPart;

TArgsFit Fit(const TTempProgram& program, const TArgList& args) { return Host().FitProgramArgs(program, args); }

}  // namespace

void BuildSetupParams(const TTempProgram& Program, const TShortString& ExePath, uint32_t Offset0, uint32_t Offset1,
                      TArgList& Args) {
  const TShortString offset0 = FormatShort("%d", {static_cast<int32_t>(Offset0)});
  const TShortString offset1 = FormatShort("%d", {static_cast<int32_t>(Offset1)});

  // The temporary file's path, then this file's, each as the command line must carry it.
  const TArgsFit alone = Fit(Program, Args);
  if (alone.Part == TPart::ProgramPath) Refuse(TRefusal::TempPathCannotPassOn);
  {
    TArgList exe;
    if (exe.Add(ExePath.view()) && Fit(Program, exe).Part == TPart::Item) Refuse(TRefusal::ExePathCannotPassOn);
  }
  // The fixed items; where both paths take the line's room, the longer one is named.
  const bool fixedFit = Args.Add("/SL") && Args.Add(ExePath.view()) && Args.Add(offset0.view()) &&
                        Args.Add(offset1.view()) && Fit(Program, Args).Part == TPart::None;
  if (!fixedFit) {
    Refuse(alone.PathInLine && Program.Path.size() > ExePath.size() ? TRefusal::TempPathCannotPassOn
                                                                     : TRefusal::ExePathCannotPassOn);
  }

  for (int i = 0; i < Host().ParamTextCount(); ++i) {
    const TParamText given = Host().ParamText(i);
    const bool added = given.Form == TParamForm::Whole ? Args.Add(given.Text, TArgForm::Argument)
                                                       : Args.Add(WithoutLeadingBlanks(given.Text), TArgForm::CommandText);
    if (!added) Refuse(TRefusal::ParamsCannotPassOn);
  }
  if (Fit(Program, Args).Part != TPart::None) Refuse(TRefusal::ParamsCannotPassOn);
}

int RunAndWait(TTempProgram& Program, const TArgList& Args) {
  TStartedProgram started;
  switch (Host().StartProgram(Program, Args, started)) {
    case TStartResult::Started: break;
    case TStartResult::NoResources: Refuse(TRefusal::NoResources);
    case TStartResult::CannotRun: Refuse(TRefusal::CannotExecute, FolderOf(Program.Path));
    case TStartResult::NotAProgram: Refuse(TRefusal::NotAProgram);
  }
  return Host().WaitForProgram(started);
}
