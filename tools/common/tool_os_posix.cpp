// The tools' operating-system services on POSIX.
#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <stdexcept>

#include "tools/common/tool_os.h"

namespace tool_os {

namespace {

char RemovePath[4096];
const int CleanupSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};
constexpr int CleanupCount = sizeof CleanupSignals / sizeof CleanupSignals[0];
struct sigaction Previous[CleanupCount];
// A file-size limit must make the write fail (EFBIG), not end the tool with the file behind.
struct sigaction PreviousXfsz;

void RemoveAndDie(int sig) {
  if (RemovePath[0] != '\0') ::unlink(RemovePath);
  // Ends of the same signal, so that the caller sees why.
  ::signal(sig, SIG_DFL);
  ::raise(sig);
}

}  // namespace

bool IsTerminal(std::FILE* stream) { return ::isatty(::fileno(stream)) == 1; }

// Blocks the clean-up signals for its lifetime; one that arrives meanwhile is handled after.
class TSignalsBlocked {
 public:
  TSignalsBlocked() {
    sigset_t set;
    sigemptyset(&set);
    for (int sig : CleanupSignals) sigaddset(&set, sig);
    sigprocmask(SIG_BLOCK, &set, &Saved);
  }
  ~TSignalsBlocked() { sigprocmask(SIG_SETMASK, &Saved, nullptr); }

 private:
  sigset_t Saved;
};

std::FILE* CreateTempBeside(const std::string& finalPath, std::string& tempPath, TRemoveOnSignal* guard) {
  const size_t slash = finalPath.rfind('/');
  const std::string folder = slash == std::string::npos ? std::string() : finalPath.substr(0, slash + 1);
  const std::string base = slash == std::string::npos ? finalPath : finalPath.substr(slash + 1);
  std::string pattern = folder + "." + base + ".partial-XXXXXX";
  TSignalsBlocked blocked;
  int fd = ::mkstemp(pattern.data());
  if (fd < 0)
    throw std::runtime_error("cannot create a file in the folder of " + finalPath + ": " + LastErrorText());
  std::FILE* file = ::fdopen(fd, "wb");
  if (file == nullptr) {
    std::string why = LastErrorText();
    ::close(fd);
    ::unlink(pattern.c_str());
    throw std::runtime_error("cannot write " + pattern + ": " + why);
  }
  if (guard != nullptr) {
    try {
      guard->Arm(pattern);
    } catch (...) {
      std::fclose(file);
      ::unlink(pattern.c_str());
      throw;
    }
  }
  tempPath = pattern;
  return file;
}

void MakeExecutable(std::FILE* file) {
  mode_t mask = ::umask(0);
  ::umask(mask);
  if (::fchmod(::fileno(file), 0777 & ~mask) != 0)
    throw std::runtime_error("cannot make the output executable: " + LastErrorText());
}

TRemoveOnSignal::TRemoveOnSignal() {
  RemovePath[0] = '\0';
  struct sigaction sa;
  memset(&sa, 0, sizeof sa);
  sa.sa_handler = RemoveAndDie;
  sigemptyset(&sa.sa_mask);
  for (int i = 0; i < CleanupCount; ++i) {
    ::sigaction(CleanupSignals[i], &sa, &Previous[i]);
    // A signal the caller chose to ignore (nohup) stays ignored.
    if (Previous[i].sa_handler == SIG_IGN) ::sigaction(CleanupSignals[i], &Previous[i], nullptr);
  }
  struct sigaction ignore;
  memset(&ignore, 0, sizeof ignore);
  ignore.sa_handler = SIG_IGN;
  ::sigaction(SIGXFSZ, &ignore, &PreviousXfsz);
}

TRemoveOnSignal::~TRemoveOnSignal() {
  for (int i = 0; i < CleanupCount; ++i) ::sigaction(CleanupSignals[i], &Previous[i], nullptr);
  ::sigaction(SIGXFSZ, &PreviousXfsz, nullptr);
  RemovePath[0] = '\0';
}

void TRemoveOnSignal::Arm(const std::string& path) {
  // A cut path could name another file.
  if (path.size() >= sizeof RemovePath) throw std::runtime_error("the path " + path + " is too long");
  TSignalsBlocked blocked;
  memcpy(RemovePath, path.data(), path.size());
  RemovePath[path.size()] = '\0';
}

void TRemoveOnSignal::Disarm() {
  TSignalsBlocked blocked;
  RemovePath[0] = '\0';
}

void SyncFile(std::FILE* file) {
  if (std::fflush(file) != 0 || ::fsync(::fileno(file)) != 0)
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
