// The one seam between the portable core and the platform, in the loader's own operations: open
// a file to read (the loader's own), its own path and parameters, ask a yes/no question, show an
// error, make the temporary program and write it, start it with a list of arguments and wait for
// its end, remove it; the progress display of the extraction. Each answer is one the portable
// side branches on; each platform turns the operations into its own calls and conventions, and
// keeps them on its side. Each platform has its implementation under host/<platform>/ and the
// tests have a scripted fake under host/fake/. Of the loader's own code, nothing outside
// host/<platform>/ and the POSIX services in platform/ includes a platform header.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "host/arg_list.h"
#include "runtime/fault.h"
#include "runtime/file_channel.h"
#include "runtime/short_string.h"

// The answer to a yes/no question.
enum class TAnswer : uint8_t {
  Yes,
  No,        // No, or the question closed without an answer
  NotAsked,  // it could not be shown, or got no answer (no desktop, the end of input)
};

// The loader's parameters as the platform hands them over, one text at a time: each either one
// parameter as it stands (an element of an argument vector), or a command tail that holds any
// number of them (the one text a Win32 command line is), which the loader's own scan splits.
enum class TParamForm : uint8_t { Whole, CommandTail };
struct TParamText {
  TParamForm Form = TParamForm::Whole;
  std::string_view Text;
};

// Whether the loader's own path could be had.
enum class TOwnPath : uint8_t {
  Found,
  Unknown,  // the platform did not give it
  TooLong,  // longer than a short string holds: a cut path could name another file
};

// The temporary program, from CreateTempProgram to RemoveTempProgram: the host knows it by this
// handle, never by its name.
struct TTempProgram {
  TShortString Path;  // its full path: for the setup program's command line and for the user
  uint32_t Id = 0;    // the host's own mark of it; 0 when there is none
  bool Exists() const { return Id != 0; }
};

// Why CreateTempProgram made nothing, and the folder that concerns.
enum class TTempFailureKind : uint8_t {
  NotMade,            // the folder or the file could not be made (Io: why, when known)
  FolderMissing,      // the temporary folder (Folder) does not exist, or is no folder
  FolderChangeable,   // another user could change a folder on the way to it (Folder)
  LinkChangeable,     // another user could change a link on the way to it (Folder)
  FolderPathTooLong,  // the temporary folder's path leaves no room for the file's (Folder)
};
struct TTempFailure {
  TTempFailureKind Kind = TTempFailureKind::NotMade;
  // The path it concerns, or empty; its last 255 characters when FolderCut says it is longer.
  TShortString Folder;
  bool FolderCut = false;
  // NotMade: what the file system said, when it said something.
  TIoError Io;
};

// What of a start's command line cannot reach the program whole, as the platform carries it.
struct TArgsFit {
  enum class TPart : uint8_t {
    None,         // everything reaches it whole
    ProgramPath,  // the program's path holds what the command line cannot carry
    Item,         // the item Item does
    Length,       // together they would pass the 255 characters of the command line
  };
  TPart Part = TPart::None;
  int Item = -1;
  // The program's path takes room in the same command line as the items: the platform's
  // command line is one text.
  bool PathInLine = false;
};

enum class TStartResult : uint8_t {
  Started,
  NoResources,  // memory or processes ran out (the process limit, for one): not the file's fault
  CannotRun,    // the file cannot be run, or its command line cannot carry the items whole
  NotAProgram,  // the file is no program of this system (a data file, a script without #!, a
                // program of another system or processor)
};
// A program started; WaitForProgram ends it.
struct TStartedProgram {
  uintptr_t Id = 0;  // the platform's: a process id, a process handle
};

class THost {
 public:
  virtual ~THost() = default;

  // Opens an existing file for reading at position 0, as a channel that names it as File. On a
  // failure nothing was opened.
  virtual TIoError OpenRead(const char* Name, TFaultFile File, TFileChannel& F) = 0;

  // The full path of the running loader's own file, into Path.
  virtual TOwnPath OwnModulePath(TShortString& Path) = 0;
  // The loader's parameters as the platform hands them over (parameter 0, its path, apart), in
  // the order given. A text stays valid as long as the host.
  virtual int ParamTextCount() = 0;
  virtual TParamText ParamText(int Index) = 0;

  // A question with Yes and No, and an error with its one button, under a caption.
  virtual TAnswer Ask(const char* Question, const char* Caption) = 0;
  virtual void ShowError(const char* Text, const char* Caption) = 0;

  // Creates a new, empty temporary program whose own name begins with Prefix, where no other
  // user can replace it. One at a time: while one exists, another is refused. True with Program
  // set; false with Failure saying why, and nothing made.
  virtual bool CreateTempProgram(const char* Prefix, TTempProgram& Program, TTempFailure& Failure) = 0;
  // A channel that writes the program from its start, emptied, named as TempFile. Refused
  // (AccessDenied) once the program has been started.
  virtual TIoError OpenTempWriter(TTempProgram& Program, TFileChannel& Writer) = 0;
  // What of the items StartProgram could not hand over whole.
  virtual TArgsFit FitProgramArgs(const TTempProgram& Program, const TArgList& Args) = 0;
  // Starts the temporary program, that exact file (no search, no extension added), with Args;
  // every channel written to it must be closed. Started fills Started; otherwise nothing runs.
  virtual TStartResult StartProgram(TTempProgram& Program, const TArgList& Args, TStartedProgram& Started) = 0;
  // Hands Reader, a channel this host opened with OpenRead, to the next StartProgram: the program
  // inherits that open file, read only, and finds its number (a descriptor, a handle's value) in
  // the environment variable Variable, which is set for that program alone. Nothing else the
  // host starts gets either. Reader must stay open until the program has ended. False when this
  // host cannot hand a file over; the program then starts without it.
  virtual bool HandOverFile(const TFileChannel& Reader, const char* Variable);
  // Blocks, without using the processor, until the started program has ended; returns the exit
  // code to pass on (128 + the signal's number for a program killed by a signal).
  virtual int WaitForProgram(TStartedProgram& Started) = 0;
  // Removes the temporary program, and the private folder it was made in; Program has none
  // afterwards. True when the file is gone.
  virtual bool RemoveTempProgram(TTempProgram& Program) = 0;

  // The progress display of a long extraction (loader/progress.h decides when and what).
  // Milliseconds from any fixed point, never moving back; the default clock stands still, so
  // that a host without one never shows anything.
  virtual uint64_t MonotonicMs();
  // Shows that AppName's setup program is being extracted, Percent (0 to 100) of it so far;
  // AppName stays valid until CloseProgress. False when nothing can be shown here, which is
  // never an error; Update and Close then do nothing. None of the three raises: a display must
  // never change how the extraction ends.
  virtual bool ShowProgress(const char* AppName, unsigned Percent) noexcept;
  // Called a few times a second while the display is up, also with an unchanged Percent: a
  // host whose windows need their messages served serves them here.
  virtual void UpdateProgress(unsigned Percent) noexcept;
  // Takes the display away: before the setup program starts, or before an error box.
  virtual void CloseProgress() noexcept;
};

// The host that the portable core talks to. The entry point (or a test) installs one with
// THostScope for the length of a run.
THost& Host();

class THostScope {
 public:
  explicit THostScope(THost& Installed);
  ~THostScope();
  THostScope(const THostScope&) = delete;
  THostScope& operator=(const THostScope&) = delete;

 private:
  THost* Previous;
};
