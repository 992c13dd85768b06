// The words for every fault: the file-access table, each kind's message as the system words it,
// and what the error box shows, the loader's refusals among them.
#include <gtest/gtest.h>

#include <initializer_list>
#include <string>

#include "inflate/zlib_errors.h"
#include "loader/fault_text.h"
#include "runtime/exceptions.h"
#include "runtime/fault.h"
#include "zlib.h"

namespace {

const char Corrupted[] = "The setup files are corrupted. Please obtain a new copy of the program.";

std::string Box(const TFault& f) { return std::string(ErrorBoxText(f).view()); }
std::string Message(const TFault& f) { return std::string(FaultMessage(f).view()); }

// The texts joined (a join of literals and repeated letters that GCC 12 does not misread).
std::string Cat(std::initializer_list<std::string> parts) {
  std::string out;
  for (const std::string& p : parts) out.append(p);
  return out;
}

}  // namespace

TEST(InOutErrorText, EveryRowOfTheTable) {
  struct Row {
    TIoError Error;
    const char* Text;
  } rows[] = {
      {IoFault(TIoCode::FileNotFound), "File not found"},
      {IoFault(TIoCode::InvalidFilename), "Invalid filename"},
      {IoFault(TIoCode::TooManyOpenFiles), "Too many open files"},
      {IoFault(TIoCode::AccessDenied), "File access denied"},
      {IoFault(TIoCode::InvalidDrive), "Invalid drive"},
      {IoFault(TIoCode::ReadBeyondEnd), "Read beyond end of file"},
      {IoFault(TIoCode::DiskFull), "Disk full"},
      {IoFault(TIoCode::NotOpen), "I/O error 103"},
      // A platform's own number is shown as it is, and never passes for a code of the table.
      {IoSystemError(40), "I/O error 40"},
      {IoSystemError(5), "I/O error 5"},
      {IoSystemError(100), "I/O error 100"},
      {IoSystemError(106), "I/O error 106"},
  };
  for (const Row& r : rows) {
    EXPECT_EQ(InOutErrorText(r.Error).view(), r.Text) << r.Error.Number();
    const EInOutError e(r.Error, TFaultFile::SetupFile, "/dist/setup.exe");
    EXPECT_EQ(e.Fault().Kind, TFaultKind::InOutError);
    EXPECT_EQ(e.Error(), r.Error);
    EXPECT_EQ(e.Fault().File, TFaultFile::SetupFile);
    EXPECT_EQ(Message(e.Fault()), r.Text);
    EXPECT_EQ(Box(EInOutError(r.Error, TFaultFile::Named, "/x").Fault()), r.Text);
  }
}

// Each carrier's kind, its message, and what the box makes of it: corrupt data is the
// corrupted-files text wherever it was found.
TEST(FaultText, EachKindHasItsMessageAndItsBox) {
  TFault corrupt;
  corrupt.Kind = TFaultKind::CorruptData;
  struct Row {
    const char* What;
    TFault Fault;
    TFaultKind Kind;
    std::string Message, Box;
  } rows[] = {
      {"zlib's corrupt data", EZlibDataError().Fault(), TFaultKind::CorruptData, "zlib: Compressed data is corrupted",
       Corrupted},
      // A damaged download, however zlib finds it, is the corrupted-files box.
      {"a stream cut short", EZlibDataError(Z_BUF_ERROR, {}).Fault(), TFaultKind::CorruptData,
       "zlib: Compressed data is corrupted", Corrupted},
      {"a preset dictionary", EZlibDataError(Z_NEED_DICT, {}).Fault(), TFaultKind::CorruptData,
       "zlib: Compressed data is corrupted", Corrupted},
      {"a stream state zlib refuses", EZlibInternalError(Z_STREAM_ERROR).Fault(), TFaultKind::Internal,
       "zlib: Internal error. Code -2", "zlib: Internal error. Code -2"},
      // The setup file read beyond its end, after its size was checked: damage. Any other file,
      // or another error of it, keeps its own words.
      {"the setup file read beyond its end", EInOutError(IoFault(TIoCode::ReadBeyondEnd), TFaultFile::SetupFile).Fault(),
       TFaultKind::InOutError, "Read beyond end of file", Corrupted},
      {"the loader's own checks", corrupt, TFaultKind::CorruptData, Corrupted, Corrupted},
      {"out of memory", EOutOfMemory().Fault(), TFaultKind::OutOfMemory, "Out of memory", "Out of memory"},
      {"an invalid pointer", EInvalidPointer().Fault(), TFaultKind::InvalidPointer, "Invalid pointer operation",
       "Invalid pointer operation"},
  };
  for (const Row& r : rows) {
    EXPECT_EQ(r.Fault.Kind, r.Kind) << r.What;
    EXPECT_EQ(Message(r.Fault), r.Message) << r.What;
    EXPECT_EQ(Box(r.Fault), r.Box) << r.What;
  }
  EXPECT_EQ(EZlibInternalError(Z_STREAM_ERROR).Code(), Z_STREAM_ERROR);
  EXPECT_EQ(EZlibDataError(Z_BUF_ERROR, {}).Code(), Z_BUF_ERROR);
  EXPECT_EQ(EZlibDataError().Code(), Z_DATA_ERROR);
}

TEST(FaultText, TheRefusalsInTheLoadersWords) {
  const std::string reasonHead = "Unable to create a temporary file: ";
  struct Row {
    TRefusal Why;
    std::string Name;
    bool Cut;
    std::string Box;
  } rows[] = {
      {TRefusal::OwnPathUnknown, "", false, "Unable to find the path of this program"},
      {TRefusal::OwnPathTooLong, "", false, "The path of this program is longer than 255 characters"},
      {TRefusal::OwnFileUnreadable, "/dist/setup", false,
       "Unable to read this setup file: it must be readable, not only executable. Setup aborted"},
      // Each names the folder, where it has one.
      {TRefusal::TempNotMade, "", false, "Unable to create a temporary file. Setup aborted"},
      {TRefusal::TempNotMade, "/tmp", false, "Unable to create a temporary file in /tmp. Setup aborted"},
      {TRefusal::TempFolderMissing, "/no/such", false,
       reasonHead + "the folder /no/such does not exist. Setup aborted"},
      {TRefusal::TempFolderChangeable, "/tmp/x", false,
       reasonHead + "another user could change the folder /tmp/x. Setup aborted"},
      {TRefusal::TempLinkChangeable, "/tmp/l", false,
       reasonHead + "another user could change the link /tmp/l. Setup aborted"},
      {TRefusal::TempFolderPathTooLong, "/t", false,
       reasonHead + "the path of the temporary folder is too long: /t. Setup aborted"},
      // The reason holds at most 200 characters: a longer path loses its front.
      {TRefusal::TempFolderChangeable, "/" + std::string(162, 'f'), false,
       reasonHead + "another user could change the folder /" + std::string(162, 'f') + ". Setup aborted"},
      {TRefusal::TempFolderChangeable, "/" + std::string(163, 'f'), false,
       reasonHead + "another user could change the folder ..." + std::string(160, 'f') + ". Setup aborted"},
      // A path the host could give only the end of is shortened all the same.
      {TRefusal::TempFolderChangeable, "/x", true,
       reasonHead + "another user could change the folder .../x. Setup aborted"},
      {TRefusal::CannotExecute, "", false, "Unable to execute file in the temporary directory. Setup aborted"},
      {TRefusal::CannotExecute, "/tmp/INSabcdef", false,
       "Unable to execute file in the temporary directory /tmp/INSabcdef. Setup aborted"},
      // A long folder loses its front, and the message keeps its end.
      {TRefusal::CannotExecute, Cat({"/", std::string(250, 'e')}), false,
       Cat({"Unable to execute file in the temporary directory ...", std::string(161, 'e'), ". Setup aborted"})},
      {TRefusal::NotAProgram, "", false,
       "The setup program is not a program that this system can run (damaged, or made for another system or "
       "processor). Setup aborted"},
      {TRefusal::NoResources, "", false,
       "Unable to start the setup program: not enough memory, or too many programs running. Setup aborted"},
      {TRefusal::ExePathCannotPassOn, "", false,
       "The path of this setup file cannot be passed on to the setup program (too long, or holding a quote). Setup "
       "aborted"},
      {TRefusal::TempPathCannotPassOn, "", false,
       "The path of the temporary file cannot be passed on to the setup program (too long, or holding a quote). "
       "Setup aborted"},
      {TRefusal::ParamsCannotPassOn, "", false,
       "The parameters given to this setup cannot be passed on to the setup program whole (255 characters at most, "
       "with the path of this setup file). Setup aborted"},
  };
  for (const Row& r : rows) {
    const TFault f = RefusalFault(r.Why, TShortString(r.Name), r.Cut);
    EXPECT_EQ(f.Kind, TFaultKind::Refused);
    EXPECT_EQ(Box(f), r.Box) << static_cast<int>(r.Why) << " " << r.Name;
    EXPECT_EQ(Message(f), r.Box);
    EXPECT_LE(Box(f).size(), 254u) << "room for the full stop";
  }
  // What the file system said, with the folder.
  const TFault full = RefusalFault(TRefusal::TempNotMade, "/tmp", false, IoFault(TIoCode::DiskFull));
  EXPECT_EQ(Box(full), "Unable to create a temporary file in /tmp: Disk full. Setup aborted");
}

// An I/O error says which file: the setup file by its path, the temporary file by its folder,
// each with the error's own words; a long path loses its front, never the error.
TEST(FaultText, AnInOutErrorNamesItsFile) {
  const std::string longFolder = Cat({"/", std::string(250, 'd')});
  struct Row {
    TFaultFile File;
    std::string Name;
    TIoError Error;
    std::string Box;
  } rows[] = {
      {TFaultFile::SetupFile, "/dist/setup", IoSystemError(5),
       "Unable to read the setup file /dist/setup: I/O error 5. Setup aborted"},
      {TFaultFile::SetupFile, "/dist/setup", IoFault(TIoCode::FileNotFound),
       "Unable to read the setup file /dist/setup: File not found. Setup aborted"},
      {TFaultFile::TempFile, "/tmp/INSabcdef/INS0001.tmp", IoSystemError(5),
       "Unable to write the temporary file in /tmp/INSabcdef: I/O error 5. Setup aborted"},
      {TFaultFile::TempFile, "/tmp/INSabcdef/INS0001.tmp", IoFault(TIoCode::DiskFull),
       "Unable to write the temporary file in /tmp/INSabcdef: Disk full. Setup aborted"},
      {TFaultFile::TempFile, "", IoFault(TIoCode::DiskFull), "Unable to write the temporary file: Disk full. Setup aborted"},
      {TFaultFile::TempFile, longFolder + "/INS0001.tmp", IoSystemError(-2147483647 - 1),
       Cat({"Unable to write the temporary file in ...", std::string(173, 'd'), ": I/O error -2147483648. Setup aborted"})},
      // A file of the tools, and one the fault does not know: the error's words alone.
      {TFaultFile::Named, "/some/file", IoSystemError(5), "I/O error 5"},
      {TFaultFile::None, "", IoSystemError(5), "I/O error 5"},
  };
  for (const Row& r : rows) {
    const EInOutError e(r.Error, r.File, TShortString(r.Name));
    EXPECT_EQ(Box(e.Fault()), r.Box) << r.Name;
    EXPECT_LE(Box(e.Fault()).size(), 254u) << r.Name;
    EXPECT_EQ(Message(e.Fault()), InOutErrorText(r.Error).view()) << "the system's words stay the tools'";
  }
}
