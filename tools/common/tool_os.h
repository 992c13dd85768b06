// What the writer-side tools need of the operating system beyond standard C++: terminals, a
// temporary output file beside its final name, file modes, and clean-up on a signal. One
// implementation per platform (tool_os_posix.cpp).
#pragma once

#include <cstdio>
#include <string>

namespace tool_os {

bool IsTerminal(std::FILE* Stream);

class TRemoveOnSignal;

// A new, empty file with a unique name in the folder of FinalPath, open for writing; its path
// goes to TempPath, and to Guard (when given) with no moment between in which a signal could
// leave the file behind. Throws std::runtime_error naming the folder on failure.
std::FILE* CreateTempBeside(const std::string& FinalPath, std::string& TempPath, TRemoveOnSignal* Guard = nullptr);

// Gives the open file the mode a new program gets: every permission the umask allows.
void MakeExecutable(std::FILE* File);  // throws std::runtime_error

// While one of these is armed, a signal that would end the tool (an interrupt, quit, hang-up
// or termination, a CPU-time limit) first removes the file it was armed with, and the tool then
// ends of that signal; a file-size limit makes the write fail instead of ending the tool. Only
// one may be armed at a time.
class TRemoveOnSignal {
 public:
  TRemoveOnSignal() = default;
  ~TRemoveOnSignal();
  // Throws std::runtime_error for a path too long to keep whole, or when another is armed.
  void Arm(const std::string& Path);
  void Disarm();
  TRemoveOnSignal(const TRemoveOnSignal&) = delete;
  TRemoveOnSignal& operator=(const TRemoveOnSignal&) = delete;

 private:
  bool Armed = false;
};

// Writes out what the stream buffers and waits until the file's bytes are on the medium.
void SyncFile(std::FILE* File);  // throws std::runtime_error

// The full path of the running program's own file.
std::string OwnExecutablePath();  // throws std::runtime_error

// The errno text of the last failed call.
std::string LastErrorText();

}  // namespace tool_os
