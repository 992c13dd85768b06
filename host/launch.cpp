// Portable: no platform calls.
#include "host/launch.h"

#include "host/cmdline.h"
#include "host/exceptions.h"
#include "host/format.h"
#include "host/host.h"

namespace {

constexpr const char* CannotExecute = "Unable to execute file in the temporary directory. Setup aborted";

// A path with a delimiter byte in it would fall apart into several parameters: quote it.
// A path without one is written exactly as it is.
TShortString QuotedIfNeeded(const TShortString& path) {
  for (size_t i = 0; i < path.size(); ++i) {
    if (path.Byte(i) >= 0x01 && path.Byte(i) <= 0x20) {
      TShortString quoted("\"");
      quoted.Append(path.view()).Append('"');
      return quoted;
    }
  }
  return path;
}

}  // namespace

TShortString BuildSetupParams(const TShortString& ExePath, uint32_t Offset0, uint32_t Offset1,
                              const TShortString& CmdTail) {
  return FormatShort("/SL %s %d %d %s", {QuotedIfNeeded(ExePath), static_cast<int32_t>(Offset0),
                                          static_cast<int32_t>(Offset1), CmdTail});
}

TShortString SetupCommandLine(const TShortString& FileName, const TShortString& Params) {
  TShortString joined = QuotedIfNeeded(FileName);
  joined.Append(' ').Append(Params.view());
  return joined;
}

bool CommandLineBeginsWith(const TShortString& CommandLine, std::initializer_list<std::string_view> Items) {
  char text[CTextBufferSize];
  const char* p = ToCText(CommandLine, text);
  for (std::string_view item : Items) {
    TShortString got;
    p = ScanParam(p, got);
    if (got.view() != item) return false;
  }
  return true;
}

int RunAndWait(const TShortString& FileName, const TShortString& Params) {
  TShortString joined = SetupCommandLine(FileName, Params);
  // A name the line cannot carry whole (one holding a quote, or cut at 255) would name another
  // file: that is not started at all.
  if (!CommandLineBeginsWith(joined, {FileName.view()})) throw Exception(CannotExecute);
  char commandLine[CTextBufferSize];
  TInstance inst = Host().StartProgram(ToCText(joined, commandLine), SwShow);
  if (inst < FirstValidInstance) throw Exception(CannotExecute);
  return Host().WaitForProgram(inst);
}
