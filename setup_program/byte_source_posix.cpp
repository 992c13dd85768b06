#include <errno.h>
#include <fcntl.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include "setup_program/byte_source.h"

namespace setup_program {

namespace {

class TFdSource : public TByteSource {
 public:
  explicit TFdSource(int Own, int HandedOver = -1) : Fd(Own), Given(HandedOver) {}
  ~TFdSource() override { ::close(Fd); }
  TFdSource(const TFdSource&) = delete;
  TFdSource& operator=(const TFdSource&) = delete;

  uint64_t Size() override {
    struct stat st;
    if (::fstat(Fd, &st) != 0) throw EByteSourceError(errno, std::string("cannot learn the file's size: ") + strerror(errno));
    return static_cast<uint64_t>(st.st_size);
  }

  size_t ReadAt(uint64_t Pos, void* Buffer, size_t Count) override {
    size_t got = 0;
    while (got < Count) {
      const ssize_t n = ::pread(Fd, static_cast<char*>(Buffer) + got, Count - got, static_cast<off_t>(Pos + got));
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) throw EByteSourceError(errno, std::string("cannot read the file: ") + strerror(errno));
      if (n == 0) break;
      got += static_cast<size_t>(n);
    }
    return got;
  }

  void KeepFromChildren() override {
    const int flags = Given < 0 ? -1 : ::fcntl(Given, F_GETFD);
    if (flags >= 0) ::fcntl(Given, F_SETFD, flags | FD_CLOEXEC);
  }

 private:
  int Fd;
  int Given;  // the descriptor handed over, when this reads a copy of it
};

}  // namespace

std::unique_ptr<TByteSource> OpenFileSource(const std::string& Path) {
  int fd;
  do {
    fd = ::open(Path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) throw EByteSourceError(errno, "cannot open " + Path + ": " + strerror(errno));
  auto source = std::make_unique<TFdSource>(fd);
  struct stat st;
  if (::fstat(fd, &st) != 0) throw EByteSourceError(errno, "cannot open " + Path + ": " + strerror(errno));
  // A FIFO or a device would block a read or never end: only a regular file is one.
  if (!S_ISREG(st.st_mode)) throw EByteSourceError(EINVAL, "cannot open " + Path + ": it is not a regular file");
  return source;
}

std::unique_ptr<TByteSource> TakeHandedOverSource(const char* Variable, std::string& Why) {
  Why.clear();
  const char* value = ::getenv(Variable);
  if (value == nullptr) return nullptr;
  long long number = 0;
  size_t digits = 0;
  for (const char* p = value; *p != '\0'; ++p, ++digits) {
    if (*p < '0' || *p > '9' || digits >= 9) {
      Why = std::string(Variable) + " is not a descriptor number";
      return nullptr;
    }
    number = number * 10 + (*p - '0');
  }
  if (digits == 0) {
    Why = std::string(Variable) + " is empty";
    return nullptr;
  }
  const int fd = static_cast<int>(number);
  const int flags = ::fcntl(fd, F_GETFL);
  struct stat st;
  if (flags < 0 || ::fstat(fd, &st) != 0) {
    Why = "descriptor " + std::to_string(fd) + " is not open";
    return nullptr;
  }
  if (!S_ISREG(st.st_mode) || (flags & O_ACCMODE) == O_WRONLY) {
    Why = "descriptor " + std::to_string(fd) + " is not a regular file open for reading";
    return nullptr;
  }
  // A copy of its own, which no program this one starts gets; the number handed over may be
  // another file of this program's (a grandchild of the loader inherits the variable, not the
  // file), which it must not lose.
  const int own = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
  if (own < 0) {
    Why = "descriptor " + std::to_string(fd) + " cannot be copied: " + strerror(errno);
    return nullptr;
  }
  return std::make_unique<TFdSource>(own, fd);
}

}  // namespace setup_program
