// The POSIX host. Of the loader's own code, only the files under host/posix/ and platform/
// include POSIX headers.
#pragma once

#include <cstring>

#include "host/host.h"
#include "host/posix/posix_aligned_writer.h"
#include "host/posix/posix_progress.h"
#include "platform/posix_fd.h"

class TPosixHost : public THost {
 public:
  TPosixHost(int Argc, char** Argv) : ArgCount(Argc), Args(Argv) {}

  // The temporary file's own path is never opened again by name: the descriptor held since its
  // creation serves (a new descriptor of it, for writing until the program is started).
  int OpenFile(const char* Name, bool ForWrite, TFileHandle& Handle) override;
  int ReadFile(TFileHandle Handle, void* Buffer, uint32_t Count, uint32_t& Got) override;
  // A regular file is written in aligned pieces of AlignedWriteUnit (posix_aligned_writer.h):
  // the tail of a write short of the next boundary is taken but carried until the next write,
  // any other operation on the handle, or CloseFile, which writes it before closing and reports
  // a failure to place it ("Disk full" for a full medium or the file-size limit), as the write
  // would have.
  int WriteFile(TFileHandle Handle, const void* Buffer, uint32_t Count, uint32_t& Put) override;
  int CloseFile(TFileHandle Handle) override;
  int SeekFile(TFileHandle Handle, uint32_t Pos) override;
  int FileSize(TFileHandle Handle, uint32_t& Size) override;
  int FilePosition(TFileHandle Handle, uint32_t& Pos) override;
  // The temporary file and its folder go by their held folders' descriptors, never by path.
  bool DeleteByName(const char* Name) override;

  TShortString OwnModulePath() override;
  // The elements joined by single blanks, cut at 255: a text to show. The loader works on the
  // elements themselves.
  TShortString RawCommandTail() override;
  // argv[1] on, each whole.
  int ParamElementCount() override;
  std::string_view ParamElement(int Index) override;
  int ShowMessageBox(const char* Text, const char* Caption, unsigned Style) override;

  // Under $TMPDIR (an absolute path; else /tmp), in a private folder of its own; one at a time:
  // while one exists, another is refused. A $TMPDIR that another user could change (a folder or
  // link on its way, its links resolved, that is owned by someone but root and this user, or a
  // folder that others may write without the sticky bit) is refused, and the reason names it.
  // The signals that the loader handles remove the file.
  unsigned CreateTempFile(const char* Prefix, char* Buffer) override;
  // The temporary file runs from the descriptor held since its creation: whatever has become of
  // the names in $TMPDIR, what runs is what was written. Only a program that cannot run from a
  // descriptor (a #! script, whose interpreter opens it by name) is run by its path, and only
  // while that path still names the file held.
  TInstance StartProgram(const char* FileName, const TSetupParams& Params, int Show) override;
  int WaitForProgram(TInstance Instance) override;

  // The progress display (posix_progress.h).
  uint64_t MonotonicMs() override;
  bool ShowProgress(const char* AppName, unsigned Percent) noexcept override;
  void UpdateProgress(unsigned Percent) noexcept override;
  void CloseProgress() noexcept override;

 private:
  // When Name is the held temporary file's path: a new descriptor of it into Handle, and 0 or
  // a file-access error code. -1 for any other name.
  int OpenHeldTemp(const char* Name, bool ForWrite, TFileHandle& Handle);

  // The writer of a descriptor open for writing, made at its first write: aligned for a
  // regular file, straight through for anything else; nil when it cannot be made (the write
  // then goes straight out). Every other operation on the descriptor first settles it: writes
  // what it carries and ends it, returning 0 or the errno of that write.
  TAlignedWriter* WriterFor(int Fd);
  int SettleWrites(int Fd);

  int ArgCount;
  char** Args;
  TWriterTable Writers;

  // The temporary file, held from its creation to its removal (posix_temp.cpp). Path is empty
  // when there is none.
  struct THeldTemp {
    TFd Base;    // $TMPDIR, found and checked one folder at a time
    TFd Folder;  // the private folder made in it
    TFd Write;   // the file, for writing; closed before it is started
    TFd Read;    // the same file, read only: what is started
    char FolderName[32] = {};
    char FileName[32] = {};
    char Path[CTextBufferSize] = {};

    // Whether Name is this file's path (never when there is none).
    bool Names(const char* Name) const { return Path[0] != '\0' && std::strcmp(Name, Path) == 0; }
  } Temp;
  TPosixProgress Progress;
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
};

// Starts the program under the signal rules of a setup program's run (platform/posix_signals.h):
// every signal at its default action but those the loader was started with ignored, and the
// loader's signal mask. Returns a value below FirstValidInstance when nothing was started;
// WaitForProgram awaits what was.
TInstance StartChild(const TChildStart& Start);

// The file-access error code for an errno value.
int IoCodeFromErrno(int Err);

// Empties a file open for writing where it holds something (one that is empty already is left
// alone); 0, or the errno of what failed.
int EmptyForWriting(int Fd);
