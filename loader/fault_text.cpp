// Portable: no platform calls.
#include "loader/fault_text.h"

#include <cstddef>
#include <string_view>

#include "runtime/format.h"

namespace {

constexpr char Corrupted[] = "The setup files are corrupted. Please obtain a new copy of the program.";

constexpr std::string_view CannotCreateTempHead = "Unable to create a temporary file: ";
constexpr std::string_view SetupAborted = ". Setup aborted";
// The longest reason a temporary file's failure gives, the path it names shortened to fit.
constexpr size_t TempReasonMax = 200;
static_assert(CannotCreateTempHead.size() + TempReasonMax + SetupAborted.size() <= TShortString::Capacity,
              "the reason fits the message whole");

// "Unable to create a temporary file: <what><path>. Setup aborted", the path shortened at its
// front (where the names are that matter least) so that the reason fits TempReasonMax.
TShortString TempRefused(std::string_view what, const TShortString& path, bool cut) {
  TShortString text(CannotCreateTempHead);
  text.Append(what);
  const size_t room = TempReasonMax - what.size();
  constexpr std::string_view mark = "...";
  if (cut || path.size() > room) {
    const size_t keep = room - mark.size() < path.size() ? room - mark.size() : path.size();
    text.Append(mark).Append(path.view().substr(path.size() - keep));
  } else {
    text.Append(path.view());
  }
  return text.Append(SetupAborted);
}

TShortString RefusalText(const TFault& f) {
  switch (static_cast<TRefusal>(f.Reason)) {
    case TRefusal::OwnPathUnknown: return "Unable to find the path of this program";
    case TRefusal::OwnPathTooLong: return "The path of this program is longer than 255 characters";
    case TRefusal::OwnFileUnreadable:
      return "Unable to read this setup file: it must be readable, not only executable. Setup aborted";
    case TRefusal::TempNotMade: return "Unable to create a temporary file. Setup aborted";
    case TRefusal::TempFolderChangeable: return TempRefused("another user could change the folder ", f.Name, f.NameCut);
    case TRefusal::TempLinkChangeable: return TempRefused("another user could change the link ", f.Name, f.NameCut);
    case TRefusal::TempFolderPathTooLong:
      return TempRefused("the path of the temporary folder is too long: ", f.Name, f.NameCut);
    case TRefusal::CannotExecute: return "Unable to execute file in the temporary directory. Setup aborted";
    case TRefusal::NoResources:
      return "Unable to start the setup program: not enough memory, or too many programs running. Setup aborted";
    case TRefusal::ExePathCannotPassOn:
      return "The path of this setup file cannot be passed on to the setup program (too long, or holding a quote). "
             "Setup aborted";
    case TRefusal::TempPathCannotPassOn:
      return "The path of the temporary file cannot be passed on to the setup program (too long, or holding a "
             "quote). Setup aborted";
    case TRefusal::ParamsCannotPassOn:
      return "The parameters given to this setup cannot be passed on to the setup program whole (255 characters "
             "at most, with the path of this setup file). Setup aborted";
  }
  return FormatShort("Setup aborted (reason %d)", {static_cast<int32_t>(f.Reason)});
}

}  // namespace

TFault RefusalFault(TRefusal Why, const TShortString& Name, bool NameCut) {
  TFault f;
  f.Kind = TFaultKind::Refused;
  f.Reason = static_cast<int>(Why);
  f.Name = Name;
  f.NameCut = NameCut;
  return f;
}

TShortString InOutErrorText(TIoError Error) {
  switch (Error.Code) {
    case TIoCode::FileNotFound: return "File not found";
    case TIoCode::InvalidFilename: return "Invalid filename";
    case TIoCode::TooManyOpenFiles: return "Too many open files";
    case TIoCode::AccessDenied: return "File access denied";
    case TIoCode::InvalidDrive: return "Invalid drive";
    case TIoCode::ReadBeyondEnd: return "Read beyond end of file";
    case TIoCode::DiskFull: return "Disk full";
    case TIoCode::None:
    case TIoCode::NotOpen:
    case TIoCode::System: break;
  }
  return FormatShort("I/O error %d", {static_cast<int32_t>(Error.Number())});
}

TShortString FaultMessage(const TFault& Fault) {
  switch (Fault.Kind) {
    case TFaultKind::CorruptData:
      return Fault.ZlibResult != 0 ? TShortString("zlib: Compressed data is corrupted") : TShortString(Corrupted);
    case TFaultKind::InOutError: return InOutErrorText(Fault.Io);
    case TFaultKind::OutOfMemory: return "Out of memory";
    case TFaultKind::InvalidPointer: return "Invalid pointer operation";
    case TFaultKind::Internal: return FormatShort("zlib: Internal error. Code %d", {static_cast<int32_t>(Fault.ZlibResult)});
    case TFaultKind::Refused: return RefusalText(Fault);
  }
  return "";
}

TShortString ErrorBoxText(const TFault& Fault) {
  if (Fault.Kind == TFaultKind::CorruptData) return Corrupted;
  // The setup file's size was checked against its offset table before anything else was read
  // (or the table itself was not there): a read it cannot satisfy follows a position or a size
  // that leads beyond its end, which is damage like any other.
  if (Fault.Kind == TFaultKind::InOutError && Fault.File == TFaultFile::SetupFile &&
      Fault.Io.Code == TIoCode::ReadBeyondEnd)
    return Corrupted;
  return FaultMessage(Fault);
}
