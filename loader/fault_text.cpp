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

// Appends path to text, shortened at its front (where the names are that matter least) to at
// most room characters, "..." in front of what was cut.
void AppendShortened(TShortString& text, const TShortString& path, bool cut, size_t room) {
  constexpr std::string_view mark = "...";
  if (cut || path.size() > room) {
    const size_t keep = room - mark.size() < path.size() ? room - mark.size() : path.size();
    text.Append(mark).Append(path.view().substr(path.size() - keep));
  } else {
    text.Append(path.view());
  }
}

// "Unable to create a temporary file: <what><path><after>. Setup aborted", the path shortened so
// that the reason fits TempReasonMax.
TShortString TempRefused(std::string_view what, const TShortString& path, bool cut, std::string_view after = "") {
  TShortString text(CannotCreateTempHead);
  text.Append(what);
  AppendShortened(text, path, cut, TempReasonMax - what.size() - after.size());
  return text.Append(after).Append(SetupAborted);
}

// The longest text of a file-access error: "Read beyond end of file", "I/O error -2147483648".
constexpr size_t IoTextMax = 24;

// "<head><joiner><path>: <what the error is>. Setup aborted", without the joiner and the path
// where there is none; the path shortened so that all of it fits a short string.
TShortString NamingPlace(std::string_view head, std::string_view joiner, const TShortString& path, bool cut,
                         TIoError error) {
  TShortString text(head);
  if (!path.empty()) {
    text.Append(joiner);
    AppendShortened(text, path, cut,
                    TShortString::Capacity - head.size() - joiner.size() - 2 - IoTextMax - SetupAborted.size());
  }
  if (error) text.Append(": ").Append(InOutErrorText(error).view());
  return text.Append(SetupAborted);
}
static_assert(sizeof("Unable to execute file in the temporary directory ") + 40 + 3 + IoTextMax + SetupAborted.size() <
                  TShortString::Capacity,
              "a place's message keeps room for its path");

TShortString RefusalText(const TFault& f) {
  switch (static_cast<TRefusal>(f.Reason)) {
    case TRefusal::OwnPathUnknown: return "Unable to find the path of this program";
    case TRefusal::OwnPathTooLong: return "The path of this program is longer than 255 characters";
    case TRefusal::OwnFileUnreadable:
      return "Unable to read this setup file: it must be readable, not only executable. Setup aborted";
    case TRefusal::TempNotMade: return NamingPlace("Unable to create a temporary file", " in ", f.Name, f.NameCut, f.Io);
    case TRefusal::TempFolderMissing:
      return TempRefused("the folder ", f.Name, f.NameCut, " does not exist");
    case TRefusal::TempFolderChangeable: return TempRefused("another user could change the folder ", f.Name, f.NameCut);
    case TRefusal::TempLinkChangeable: return TempRefused("another user could change the link ", f.Name, f.NameCut);
    case TRefusal::TempFolderPathTooLong:
      return TempRefused("the path of the temporary folder is too long: ", f.Name, f.NameCut);
    case TRefusal::CannotExecute:
      return NamingPlace("Unable to execute file in the temporary directory", " ", f.Name, f.NameCut, {});
    case TRefusal::NotAProgram:
      return "The setup program is not a program that this system can run (damaged, or made for another "
             "system or processor). Setup aborted";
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

TFault RefusalFault(TRefusal Why, const TShortString& Name, bool NameCut, TIoError Io) {
  TFault f;
  f.Kind = TFaultKind::Refused;
  f.Reason = static_cast<int>(Why);
  f.Name = Name;
  f.NameCut = NameCut;
  f.Io = Io;
  return f;
}

TShortString FolderOf(const TShortString& Path) {
  const std::string_view path = Path.view();
  const size_t slash = path.find_last_of("/\\");
  if (slash == std::string_view::npos) return {};
  return TShortString(path.substr(0, slash == 0 ? 1 : slash));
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
  // Which file, and where: the setup file by its path, the temporary file by its folder (where
  // a full disk or a broken medium is to be looked for).
  if (Fault.Kind == TFaultKind::InOutError && Fault.File == TFaultFile::SetupFile)
    return NamingPlace("Unable to read the setup file", " ", Fault.Name, Fault.NameCut, Fault.Io);
  if (Fault.Kind == TFaultKind::InOutError && Fault.File == TFaultFile::TempFile)
    return NamingPlace("Unable to write the temporary file", " in ", FolderOf(Fault.Name), Fault.NameCut, Fault.Io);
  return FaultMessage(Fault);
}
