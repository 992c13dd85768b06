// What the writer-side tools need of the operating system beyond standard C++: terminals, a
// temporary output file beside its final name, file modes, and clean-up on a signal. One
// implementation per platform (tool_os_posix.cpp).
#pragma once

#include <cstdio>
#include <string>

namespace tool_os {

bool IsTerminal(std::FILE* stream);

class TRemoveOnSignal;

// A new, empty file with a unique name in the folder of `finalPath`, open for writing; its
// path goes to `tempPath`, and to `guard` (when given) with no moment between in which a
// signal could leave the file behind. Throws std::runtime_error naming the folder on failure.
std::FILE* CreateTempBeside(const std::string& finalPath, std::string& tempPath, TRemoveOnSignal* guard = nullptr);

// Gives the open file the mode a new program gets: every permission the umask allows.
void MakeExecutable(std::FILE* file);  // throws std::runtime_error

// While one of these lives, an interrupt, hang-up or termination signal removes the file it
// was armed with before the program ends of that signal. Only one may live at a time.
class TRemoveOnSignal {
 public:
  TRemoveOnSignal();
  ~TRemoveOnSignal();
  // Throws std::runtime_error for a path too long to keep whole.
  void Arm(const std::string& path);
  void Disarm();
  TRemoveOnSignal(const TRemoveOnSignal&) = delete;
  TRemoveOnSignal& operator=(const TRemoveOnSignal&) = delete;
};

// Writes out what the stream buffers and waits until the file's bytes are on the medium.
void SyncFile(std::FILE* file);  // throws std::runtime_error

// The full path of the running program's own file.
std::string OwnExecutablePath();  // throws std::runtime_error

// The errno text of the last failed call.
std::string LastErrorText();

}  // namespace tool_os
