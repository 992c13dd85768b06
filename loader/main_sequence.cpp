// Portable: no platform calls.
#include "loader/main_sequence.h"

#include <new>

#include "host/file_services.h"
#include "host/host.h"
#include "loader/abort.h"
#include "loader/cmdline.h"
#include "loader/exit_code.h"
#include "loader/fault_text.h"
#include "loader/launch.h"
#include "loader/progress.h"
#include "loader/stub_mark.h"
#include "payload/offset_table.h"
#include "payload/setup_header.h"
#include "runtime/exceptions.h"
#include "runtime/format.h"
#include "runtime/write_sink.h"

namespace {

constexpr char QuestionNotAsked[] =
    "The question could not be asked, and nothing was installed. Start the setup with /SP- to install without asking";

// Removes the temporary program when its scope ends, whichever way; the outcome is ignored.
class TTempProgramRemover {
 public:
  explicit TTempProgramRemover(TTempProgram& program) : Program(program) {}
  ~TTempProgramRemover() { Host().RemoveTempProgram(Program); }
  TTempProgramRemover(const TTempProgramRemover&) = delete;
  TTempProgramRemover& operator=(const TTempProgramRemover&) = delete;

 private:
  TTempProgram& Program;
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

TRefusal RefusalOf(TTempFailureKind kind) {
  switch (kind) {
    case TTempFailureKind::NotMade: break;
    case TTempFailureKind::FolderMissing: return TRefusal::TempFolderMissing;
    case TTempFailureKind::FolderChangeable: return TRefusal::TempFolderChangeable;
    case TTempFailureKind::LinkChangeable: return TRefusal::TempLinkChangeable;
    case TTempFailureKind::FolderPathTooLong: return TRefusal::TempFolderPathTooLong;
  }
  return TRefusal::TempNotMade;
}

TFaultPlace At(TFaultRegion region, uint32_t offset) {
  TFaultPlace where;
  where.Region = region;
  where.Offset = offset;
  return where;
}

TFaultPlace AtValues(TFaultRegion region, uint32_t offset, uint32_t stored, uint32_t computed) {
  TFaultPlace where = At(region, offset);
  where.HasValues = true;
  where.Stored = stored;
  where.Computed = computed;
  return where;
}

// What lives for the whole run.
struct TLoaderRun {
  TShortString ExePath;
  TFileChannel PayloadReader;
  TOffsetTable OffsetTable = {};
  TSetupHeader SetupHeader;
  TTempProgram TempProgram;
  TFileChannel TempFileWriter;

  void OpenOwnFile();
  // Yes also when no prompt was shown.
  TAnswer ValidateAndAsk();
  void MakeTempProgram();
  // Leaves the payload reader open: the setup program gets it.
  void ExtractSetupProgram();
  int Run();
};

// The loader's own file is opened once, and that one descriptor serves the validation, the
// prompt and the extraction: a file put in its place meanwhile is never read.
void TLoaderRun::OpenOwnFile() {
  try {
    OpenForRead(PayloadReader, ExePath, TFaultFile::SetupFile);
  } catch (const EInOutError& e) {
    // It opens, but cannot be read: it is executable only.
    if (e.Error().Code == TIoCode::AccessDenied) Refuse(TRefusal::OwnFileUnreadable, ExePath);
    throw;
  }
}

TAnswer TLoaderRun::ValidateAndAsk() {
  if (!ReadOffsetTable(PayloadReader, OffsetTable)) AbortCorrupted(At(TFaultRegion::OffsetTable, 0));
  // The setup program's stream must lie within the file the table describes: one that reaches
  // beyond it is damage, found before anything is asked or made.
  if (uint64_t{OffsetTable.OffsetEXE} + OffsetTable.CompressedSizeEXE > OffsetTable.TotalSize) {
    AbortCorrupted(AtValues(TFaultRegion::OffsetTable, OffsetTable.OffsetEXE, OffsetTable.CompressedSizeEXE,
                            OffsetTable.TotalSize - (OffsetTable.OffsetEXE < OffsetTable.TotalSize
                                                         ? OffsetTable.OffsetEXE
                                                         : OffsetTable.TotalSize)));
  }
  if (!CheckSetupDataID(PayloadReader, OffsetTable)) AbortCorrupted(At(TFaultRegion::SetupData, OffsetTable.Offset0));
  try {
    ReadSetupHeader(PayloadReader, SetupHeader);
  } catch (Exception& e) {
    e.PlaceIfUnknown(TFaultRegion::SetupData, OffsetTable.Offset0 + SetupDataIDSize);
    throw;
  }

  // The header's bit is tested before the command line is looked at.
  if (!SetupHeader.DisableStartupPrompt() && !SwitchPresent("SP-")) {
    char prompt[CTextBufferSize];
    const char* appName = SetupHeader.AppName() != nullptr ? SetupHeader.AppName() : "";
    static_assert(StartupQuestionMax == TShortString::Capacity, "the question is cut where a short string ends");
    FormatBounded(prompt, StartupQuestionMax, StartupQuestion, {appName});
    return Host().Ask(prompt, "Setup");
  }
  return TAnswer::Yes;
}

void TLoaderRun::MakeTempProgram() {
  TTempFailure failure;
  if (!Host().CreateTempProgram("INS", TempProgram, failure))
    Refuse(RefusalOf(failure.Kind), failure.Folder, failure.FolderCut, failure.Io);
}

void TLoaderRun::ExtractSetupProgram() {
  SeekTo(PayloadReader, OffsetTable.OffsetEXE);
  if (TIoError error = Host().OpenTempWriter(TempProgram, TempFileWriter))
    RaiseInOutError(error, TFaultFile::TempFile, TempProgram.Path);
  // Its faults name it, and so its folder.
  TempFileWriter.Name = TempProgram.Path;
  TChannelCloser closeWriter(TempFileWriter);

  uint32_t adler = 0;
  uint64_t written = 0;
  bool complete = false;
  {
    TWriteSink sink(TempFileWriter, 0);
    try {
      complete = DecompressShowingProgress(PayloadReader, OffsetTable.CompressedSizeEXE, sink,
                                           OffsetTable.UncompressedSizeEXE, SetupHeader.AppName(), adler, written);
    } catch (Exception& e) {
      e.PlaceIfUnknown(TFaultRegion::SetupProgram, OffsetTable.OffsetEXE);
      throw;
    }
    // UncompressedSizeEXE is the program's size, to the byte, as distpack inspect holds it: a
    // program longer or shorter is not the one the table describes. (0xFFFFFFFF is a size like
    // any other, never "no limit": what a damaged table lets through must not fill the disk.)
    if (!complete || written != OffsetTable.UncompressedSizeEXE) {
      AbortCorrupted(AtValues(TFaultRegion::SetupProgram, OffsetTable.OffsetEXE, OffsetTable.UncompressedSizeEXE,
                              complete ? static_cast<uint32_t>(written) : OffsetTable.UncompressedSizeEXE + 1u));
    }
    if (adler != OffsetTable.AdlerEXE)
      AbortCorrupted(AtValues(TFaultRegion::SetupProgram, OffsetTable.OffsetEXE, OffsetTable.AdlerEXE, adler));
    // The last bytes reach the file before it is closed: a failure to place them is the write's.
    sink.Flush();
  }
}

int TLoaderRun::Run() {
  ExePath = ParamStr(0);
  OpenOwnFile();
  // Open until the setup program has ended (it inherits it); every way out closes it, after the
  // temporary program is removed.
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

  MakeTempProgram();
  // From here the program exists: it is removed on every way out, after every file opened on it
  // has been closed and before any error box is shown.
  TTempProgramRemover removeTemp(TempProgram);
  ExtractSetupProgram();
  // The command tail is read only now, after the extraction.
  TArgList args;
  BuildSetupParams(TempProgram, ExePath, OffsetTable.Offset0, OffsetTable.Offset1, args);
  // The setup program reads the file checked here, through this reader, which stays open until
  // it has ended: a file put in the path's place meanwhile is never what it installs. A host
  // that cannot hand it over starts the program without it, and the program opens the path.
  Host().HandOverFile(PayloadReader, SetupFileHandleVariable);
  const int exitCode = RunAndWait(TempProgram, args);
  // The setup program has run: a failure to close a file that was only read changes nothing of
  // that, and is not reported in its place.
  try {
    CloseChannel(PayloadReader);
  } catch (const Exception&) {
  }
  return exitCode;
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
    ShowErrorMessage(ErrorBoxText(e.Fault()));
  } catch (const std::bad_alloc&) {
    ShowErrorMessage(ErrorBoxText(EOutOfMemory().Fault()));
  }
  return ExitErrorBox;
}
