// File channels on POSIX: plain descriptors, errno mapped onto the file-access error codes.
#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "host/exceptions.h"
#include "host/posix/posix_fd.h"
#include "host/posix/posix_host.h"

int IoCodeFromErrno(int err) {
  switch (err) {
    case ENOENT: return 2;
    case ENAMETOOLONG: return 3;
    case EMFILE:
    case ENFILE: return 4;
    case EACCES:
    case EPERM:
    case EROFS: return 5;
    case ENOSPC:
    case EDQUOT:
    case EFBIG: return IoDiskFull;
    default: return IoPlatformError(err);
  }
}

namespace {
int Fd(TFileHandle handle) { return static_cast<int>(handle); }
}  // namespace

int TPosixHost::OpenFile(const char* name, bool forWrite, TFileHandle& handle) {
  // The loader only ever writes its own temporary file: never through a link put in its place.
  int flags = forWrite ? (O_WRONLY | O_CREAT | O_NOFOLLOW) : O_RDONLY;
  int opened;
  do {
    opened = ::open(name, flags | O_CLOEXEC, 0600);
  } while (opened < 0 && errno == EINTR);
  if (opened < 0) return IoCodeFromErrno(errno);
  TFd fd(opened);
  if (forWrite) {
    // Emptied only when it holds something: truncating the file that was just made empty
    // makes some file systems (ext4) flush it at close as if it replaced an old one, which
    // costs more than the whole extraction's writes.
    struct stat st;
    if (::fstat(fd.Get(), &st) != 0 || (st.st_size != 0 && ::ftruncate(fd.Get(), 0) != 0))
      return IoCodeFromErrno(errno);
  }
  handle = fd.Release();
  return 0;
}

int TPosixHost::CloseFile(TFileHandle handle) {
  TFd fd(Fd(handle));
  return fd.Close() ? 0 : IoCodeFromErrno(errno);
}

// One transfer each; an interrupted one is made again, as if nothing had come between.
int TPosixHost::ReadFile(TFileHandle handle, void* buffer, uint32_t count, uint32_t& got) {
  ssize_t n;
  do {
    n = ::read(Fd(handle), buffer, count);
  } while (n < 0 && errno == EINTR);
  if (n < 0) return IoCodeFromErrno(errno);
  got = static_cast<uint32_t>(n);
  return 0;
}

int TPosixHost::WriteFile(TFileHandle handle, const void* buffer, uint32_t count, uint32_t& put) {
  ssize_t n;
  do {
    n = ::write(Fd(handle), buffer, count);
  } while (n < 0 && errno == EINTR);
  if (n < 0) return IoCodeFromErrno(errno);
  put = static_cast<uint32_t>(n);
  return 0;
}

int TPosixHost::SeekFile(TFileHandle handle, uint32_t pos) {
  if (::lseek(Fd(handle), static_cast<off_t>(pos), SEEK_SET) < 0) return IoCodeFromErrno(errno);
  return 0;
}

int TPosixHost::FileSize(TFileHandle handle, uint32_t& size) {
  struct stat st;
  if (::fstat(Fd(handle), &st) != 0) return IoCodeFromErrno(errno);
  // A size that 32 bits cannot hold must not pass for a smaller one.
  if (st.st_size < 0 || static_cast<uint64_t>(st.st_size) > 0xFFFFFFFFu) return IoCodeFromErrno(EOVERFLOW);
  size = static_cast<uint32_t>(st.st_size);
  return 0;
}

int TPosixHost::FilePosition(TFileHandle handle, uint32_t& pos) {
  off_t at = ::lseek(Fd(handle), 0, SEEK_CUR);
  if (at < 0) return IoCodeFromErrno(errno);
  if (static_cast<uint64_t>(at) > 0xFFFFFFFFu) return IoCodeFromErrno(EOVERFLOW);
  pos = static_cast<uint32_t>(at);
  return 0;
}
