// Portable: no platform calls.
#include "loader/main_sequence.h"

#include <cstring>
#include <new>
#include <string_view>

#include "host/file_services.h"
#include "host/host.h"
#include "inflate/zlib_errors.h"
#include "loader/abort.h"
#include "loader/cmdline.h"
#include "loader/exit_code.h"
#include "loader/launch.h"
#include "loader/progress.h"
#include "loader/setup_params.h"
#include "loader/stub_mark.h"
#include "payload/offset_table.h"
#include "payload/setup_header.h"
#include "runtime/exceptions.h"
#include "runtime/format.h"

namespace {

constexpr char QuestionNotAsked[] =
    "The question could not be asked, and nothing was installed. Start the setup with /SP- to install without asking";

// The loader's own file opens, but cannot be read: it is executable only.
constexpr char OwnFileUnreadable[] = "Unable to read this setup file: it must be readable, not only executable. Setup aborted";

constexpr char CannotCreateTemp[] = "Unable to create a temporary file. Setup aborted";

constexpr std::string_view CannotCreateTempHead = "Unable to create a temporary file: ";
constexpr std::string_view CannotCreateTempTail = ". Setup aborted";
static_assert(CannotCreateTempHead.size() + TempFailureReasonMax + CannotCreateTempTail.size() <= TShortString::Capacity,
              "the reason fits the message whole");

// Deletes the temporary file when its scope ends, whichever way; the outcome is ignored.
class TTempFileDeleter {
 public:
  explicit TTempFileDeleter(const TShortString& name) : Name(name) {}
  ~TTempFileDeleter() { DeleteByName(Name); }
  TTempFileDeleter(const TTempFileDeleter&) = delete;
  TTempFileDeleter& operator=(const TTempFileDeleter&) = delete;

 private:
  const TShortString& Name;
};

// Releases the header's strings when the run is over.
class THeaderReleaser {
 public:
  explicit THeaderReleaser(TSetupHeader& header) : Header(header) {}
  ~THeaderReleaser() { DisposeSetupHeader(Header); }
  THeaderReleaser(const THeaderReleaser&) = delete;
  THeaderReleaser& operator=(const THeaderReleaser&) = delete;

 private:
  TSetupHeader& Header;
};

// What lives for the whole run.
struct TLoaderRun {
  TShortString ExePath;
  TFileChannel PayloadReader;
  TOffsetTable OffsetTable = {};
  TSetupHeader SetupHeader;
  TShortString TempFileName;
  TFileChannel TempFileWriter;

  enum class TAnswer { Yes, No, NotAsked };
  void OpenOwnFile();
  // Yes also when no prompt was shown.
  TAnswer ValidateAndAsk();
  // Closes the payload reader, whichever way it ends.
  void ExtractSetupProgram();
  int Run();
};

// The loader's own file is opened once, and that one descriptor serves the validation, the
// prompt and the extraction: a file put in its place meanwhile is never read.
void TLoaderRun::OpenOwnFile() {
  try {
    OpenForRead(PayloadReader, ExePath);
  } catch (const EInOutError& e) {
    if (e.Code() == IoAccessDenied) AbortWithMessage(OwnFileUnreadable);
    throw;
  }
}

TLoaderRun::TAnswer TLoaderRun::ValidateAndAsk() {
  if (!ReadOffsetTable(PayloadReader, OffsetTable)) AbortCorrupted();
  if (!CheckSetupDataID(PayloadReader, OffsetTable)) AbortCorrupted();
  try {
    ReadSetupHeader(PayloadReader, SetupHeader);
  } catch (const EZlibDataError&) {
    AbortCorrupted();
  }

  // The header's bit is tested before the command line is looked at.
  if (!SetupHeader.DisableStartupPrompt() && !SwitchPresent("SP-")) {
    char prompt[CTextBufferSize];
    const char* appName = SetupHeader.AppName() != nullptr ? SetupHeader.AppName() : "";
    static_assert(StartupQuestionMax == TShortString::Capacity, "the question is cut where a short string ends");
    FormatBounded(prompt, StartupQuestionMax, StartupQuestion, {appName});
    // Only Yes goes on; 0 is a box that could not be shown or got no answer.
    int answer = Host().ShowMessageBox(prompt, "Setup", MbYesNo | MbIconQuestion);
    if (answer == 0) return TAnswer::NotAsked;
    if (answer != IdYes) return TAnswer::No;
  }
  return TAnswer::Yes;
}

void TLoaderRun::ExtractSetupProgram() {
  // Closed when the extraction ends, before the temporary file is deleted on a failure.
  TChannelCloser closeReader(PayloadReader);
  SeekTo(PayloadReader, OffsetTable.OffsetEXE);
  CreateForWrite(TempFileWriter, TempFileName);
  TChannelCloser closeWriter(TempFileWriter);

  uint32_t adler = 0;
  bool complete = false;
  try {
    complete = DecompressShowingProgress(PayloadReader, OffsetTable.CompressedSizeEXE, TempFileWriter,
                                         OffsetTable.UncompressedSizeEXE, SetupHeader.AppName(), adler);
  } catch (const EZlibDataError&) {
    AbortCorrupted();
  }
  // Longer than UncompressedSizeEXE, or not the program the table describes.
  if (!complete) AbortCorrupted();
  if (adler != OffsetTable.AdlerEXE) AbortCorrupted();
}

int TLoaderRun::Run() {
  ExePath = ParamStrEx(0);
  OpenOwnFile();
  // Until the extraction has it: every way out before closes the file.
  TChannelCloser closeReader(PayloadReader);
  switch (ValidateAndAsk()) {
    case TAnswer::Yes: break;
    case TAnswer::No: return ExitDeclined;
    case TAnswer::NotAsked:
      // Nothing was declined: a script that forgot /SP- must not take this for a No.
      CloseChannel(PayloadReader);
      ShowErrorMessage(QuestionNotAsked);
      return ExitNotAsked;
  }

  char tempName[CTextBufferSize] = {};
  if (Host().CreateTempFile("INS", tempName) == 0) {
    // With the reason when the host has one: "Unable to create a temporary file: <reason>. Setup aborted".
    std::string_view why(tempName, strnlen(tempName, TempFailureReasonMax));
    if (why.empty()) AbortWithMessage(CannotCreateTemp);
    AbortWithMessage(TShortString(CannotCreateTempHead).Append(why).Append(CannotCreateTempTail));
  }
  TempFileName = FromCText(tempName);

  // From here the file exists: it is deleted on every way out, after every file opened on it
  // has been closed and before any error box is shown.
  TTempFileDeleter deleteTemp(TempFileName);
  ExtractSetupProgram();
  // The command tail is read only now, after the extraction.
  TSetupParams params;
  BuildSetupParams(TempFileName, ExePath, OffsetTable.Offset0, OffsetTable.Offset1, params);
  return RunAndWait(TempFileName, params);
}

}  // namespace

int RunMainSequence() {
  // Every stub carries the mark that tells distpack it is one of ours.
  KeepStubMark();
  TLoaderRun run;
  THeaderReleaser releaseHeader(run.SetupHeader);
  try {
    return run.Run();
  } catch (const Exception& e) {
    ShowErrorMessage(e.Message());
  } catch (const std::bad_alloc&) {
    ShowErrorMessage(EOutOfMemory().Message());
  }
  return ExitErrorBox;
}
