// The POSIX host. Of the loader's own code, only the files under host/posix/ and platform/
// include POSIX headers.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>

#include "host/host.h"
#include "host/posix/posix_progress.h"
#include "platform/posix_fd.h"
#include "runtime/fault.h"
#include "runtime/file_channel.h"

// The boundaries of the host's writes to a regular file, for a write sink over its channels:
// HostWriteUnitBytes, or the page where a page is larger. It is a multiple of every page size in
// use, and the size of the reference loop's buffers (bench/README.md).
constexpr uint32_t HostWriteUnitBytes = 256 * 1024;
uint32_t HostWriteUnit();

// The host's file channels: plain descriptors. A channel on a regular file open for writing
// reports HostWriteUnit as its unit; anything else 1. (A device beside the host rather than a
// second base of it: a class with two bases takes the C++ runtime's code for them into the stub.)
class TPosixFiles : public TChannelDevice {
 public:
  // A channel on the descriptor, which it now owns.
  TFileChannel ChannelOf(TFd Fd);

  TIoError Read(TFileHandle Handle, void* Buffer, uint32_t Count, uint32_t& Got) override;
  TIoError Write(TFileHandle Handle, const void* Buffer, uint32_t Count, uint32_t& Put) override;
  TIoError Seek(TFileHandle Handle, uint32_t Pos) override;
  TIoError Size(TFileHandle Handle, uint32_t& Size) override;
  TIoError Position(TFileHandle Handle, uint32_t& Pos) override;
  TIoError Close(TFileHandle Handle) override;
};

class TPosixHost : public THost {
 public:
  TPosixHost(int Argc, char** Argv) : ArgCount(Argc), ArgValues(Argv) {}

  TIoError OpenRead(const char* Name, TFaultFile File, TFileChannel& F) override;
  TOwnPath OwnModulePath(TShortString& Path) override;
  // argv[1] on, each whole.
  int ParamTextCount() override;
  TParamText ParamText(int Index) override;

  // A line on standard error, the question's answer read from standard input; or a dialog
  // program of the desktop (posix_desktop_dialog.h) where standard input cannot answer.
  TAnswer Ask(const char* Question, const char* Caption) override;
  void ShowError(const char* Text, const char* Caption) override;

  // Under $TMPDIR (an absolute path; else /tmp), in a private folder of its own. A $TMPDIR that
  // another user could change (a folder or link on its way, its links resolved, that is owned by
  // someone but root and this user, or a folder that others may write without the sticky bit) is
  // refused, and the failure names it. The signals that the loader handles remove the file.
  bool CreateTempProgram(const char* Prefix, TTempProgram& Program, TTempFailure& Failure) override;
  // A new descriptor of the one held since its creation, never the path opened again.
  TIoError OpenTempWriter(TTempProgram& Program, TFileChannel& Writer) override;
  // An argument vector carries every item whole.
  TArgsFit FitProgramArgs(const TTempProgram& Program, const TArgList& Args) override;
  // The program runs from the descriptor held since its creation: whatever has become of the
  // names in $TMPDIR, what runs is what was written. Only a program that cannot run from a
  // descriptor (a #! script, whose interpreter opens it by name) is run by its path, and only
  // while that path still names the file held. Each item is one element of its argument vector.
  // The descriptor is the channel's own (a copy only where the reader is a standard stream,
  // which the program's own streams take): the program reads the very file the loader checked. Only the setup program's start clears its close-on-exec, in the child; the variable
  // is in the loader's environment only while that start is made.
  bool HandOverFile(const TFileChannel& Reader, const char* Variable) override;
  TStartResult StartProgram(TTempProgram& Program, const TArgList& Args, TStartedProgram& Started) override;
  int WaitForProgram(TStartedProgram& Started) override;
  // The file and its folder go by their held folders' descriptors, never by path.
  bool RemoveTempProgram(TTempProgram& Program) override;

  // The device of the host's channels.
  TPosixFiles& Files() { return FileDevice; }

  // The progress display (posix_progress.h).
  uint64_t MonotonicMs() override;
  bool ShowProgress(const char* AppName, unsigned Percent) noexcept override;
  void UpdateProgress(unsigned Percent) noexcept override;
  void CloseProgress() noexcept override;

 private:
  // Whether Program is the one held now: by its mark, never by its name.
  bool Holds(const TTempProgram& Program) const { return Program.Id != 0 && Program.Id == Temp.Id; }

  int ArgCount;
  char** ArgValues;
  TPosixFiles FileDevice;

  // The temporary program, held from its creation to its removal (posix_temp.cpp). Id is 0 when
  // there is none.
  struct THeldTemp {
    uint32_t Id = 0;
    TFd Base;    // $TMPDIR, found and checked one folder at a time
    TFd Folder;  // the private folder made in it
    TFd Write;   // the file, for writing; closed before it is started
    TFd Read;    // the same file, read only: what is started
    char FolderName[32] = {};
    char FileName[32] = {};
  } Temp;
  TPosixProgress Progress;
  // The file handed to the next start, and the variable that names it.
  int HandOverFd = -1;
  TFd HandOverCopy;  // a copy above the standard streams, for a reader that is one of them
  const char* HandOverVariable = nullptr;
};

// How a program is started (posix_launch.cpp).
struct TChildStart {
  // Argv[0] is the program's path, run as it stands (no search of PATH).
  char* const* Argv = nullptr;
  // When not -1: the program's file, open; it is what runs. Argv[0] is run by name only where
  // the file cannot run from its descriptor (a #! script), and only while Argv[0] names it.
  int ExecFd = -1;
  // Standard input, output and error on /dev/null, and no other descriptor of the loader's or
  // inherited by it. Otherwise the program has the loader's standard streams and what the
  // loader inherited, and none of the loader's own (they are all close-on-exec).
  bool QuietStreams = false;
  // When not -1: an open descriptor (close-on-exec, above the standard streams) that the
  // program inherits, as the same number.
  int InheritFd = -1;
};

// Starts the program under the signal rules of a setup program's run (platform/posix_signals.h):
// every signal at its default action but those the loader was started with ignored, and the
// loader's signal mask. Returns its process, to be awaited with WaitForChild; or -1 with Err
// set to the errno of what failed, nothing started.
pid_t StartChild(const TChildStart& Start, int& Err);
// Blocks until the process has ended and leaves the setup program's signal rules; returns the
// exit code to pass on (128 + the signal's number for one killed by a signal).
int WaitForChild(pid_t Pid);
// What a start that failed with Err says to the loader.
TStartResult StartResultOf(int Err);

// The file-access error for an errno value.
TIoError IoErrorFromErrno(int Err);

// Empties a file open for writing where it holds something (one that is empty already is left
// alone); 0, or the errno of what failed.
int EmptyForWriting(int Fd);
