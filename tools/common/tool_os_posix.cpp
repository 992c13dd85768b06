// The tools' operating-system services on POSIX.
#include <errno.h>
#include <fcntl.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <stdexcept>

#include "platform/posix_fd.h"
#include "platform/posix_signals.h"
#include "tools/common/tool_os.h"

namespace tool_os {

bool IsTerminal(std::FILE* Stream) { return ::isatty(::fileno(Stream)) == 1; }

std::FILE* CreateTempBeside(const std::string& FinalPath, std::string& TempPath, TRemoveOnSignal* Guard) {
  const size_t slash = FinalPath.rfind('/');
  const std::string folder = slash == std::string::npos ? std::string() : FinalPath.substr(0, slash + 1);
  const std::string base = slash == std::string::npos ? FinalPath : FinalPath.substr(slash + 1);
  std::string pattern = folder + "." + base + ".partial-XXXXXX";
  TSignalsHeld held;
  TFd fd(::mkstemp(pattern.data()));
  if (!fd.IsOpen())
    throw std::runtime_error("cannot create a file in the folder of " + FinalPath + ": " + LastErrorText());
  std::FILE* file = ::fdopen(fd.Get(), "wb");
  if (file == nullptr) {
    std::string why = LastErrorText();
    ::unlink(pattern.c_str());
    throw std::runtime_error("cannot write " + pattern + ": " + why);
  }
  fd.Release();
  if (Guard != nullptr) {
    try {
      Guard->Arm(pattern);
    } catch (...) {
      std::fclose(file);
      ::unlink(pattern.c_str());
      throw;
    }
  }
  TempPath = pattern;
  return file;
}

void MakeExecutable(std::FILE* File) {
  mode_t mask = ::umask(0);
  ::umask(mask);
  if (::fchmod(::fileno(File), 0777 & ~mask) != 0)
    throw std::runtime_error("cannot make the output executable: " + LastErrorText());
}

TRemoveOnSignal::~TRemoveOnSignal() { Disarm(); }

void TRemoveOnSignal::Arm(const std::string& Path) {
  // A cut path could name another file.
  if (Path.size() > GuardedPathMax) throw std::runtime_error("the path " + Path + " is too long");
  TSignalsHeld held;
  if (Armed || !GuardPaths(Path.c_str(), "", TSignalEnd::Raise))
    throw std::runtime_error("cannot guard " + Path + ": another output is guarded already");
  Armed = true;
}

void TRemoveOnSignal::Disarm() {
  if (!Armed) return;
  TSignalsHeld held;
  ReleaseGuard();
  Armed = false;
}

void SyncFile(std::FILE* File) {
  if (std::fflush(File) != 0 || ::fsync(::fileno(File)) != 0)
    throw std::runtime_error("cannot write the output: " + LastErrorText());
}

std::string OwnExecutablePath() {
  char path[4096];
  ssize_t n = ::readlink("/proc/self/exe", path, sizeof path);
  if (n <= 0 || static_cast<size_t>(n) >= sizeof path) throw std::runtime_error("cannot find the path of this program");
  return std::string(path, static_cast<size_t>(n));
}

std::string LastErrorText() { return strerror(errno); }

}  // namespace tool_os
