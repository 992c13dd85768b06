// File channels on POSIX: plain descriptors, errno mapped onto the file-access error codes.
#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <utility>

#include "host/host.h"
#include "host/posix/posix_host.h"
#include "platform/posix_fd.h"

uint32_t HostWriteUnit() {
  const long page = ::sysconf(_SC_PAGESIZE);
  return std::max(HostWriteUnitBytes, page > 0 ? static_cast<uint32_t>(page) : 0u);
}

TIoError IoErrorFromErrno(int Err) {
  switch (Err) {
    case ENOENT: return IoFault(TIoCode::FileNotFound);
    case ENAMETOOLONG: return IoFault(TIoCode::InvalidFilename);
    case EMFILE:
    case ENFILE: return IoFault(TIoCode::TooManyOpenFiles);
    case EACCES:
    case EPERM:
    case EROFS: return IoFault(TIoCode::AccessDenied);
    case ENOSPC:
    case EDQUOT:
    case EFBIG: return IoFault(TIoCode::DiskFull);
    default: return IoSystemError(Err);
  }
}

namespace {

int Fd(TFileHandle handle) { return static_cast<int>(handle); }

// One read or write: made again when a signal interrupted it before anything moved, as if
// nothing had come between.
template <class TCall>
TIoError OneTransfer(TCall call, uint32_t& moved) {
  ssize_t n;
  do {
    n = call();
  } while (n < 0 && errno == EINTR);
  if (n < 0) return IoErrorFromErrno(errno);
  moved = static_cast<uint32_t>(n);
  return IoOk();
}

}  // namespace

TFileChannel TPosixFiles::ChannelOf(TFd fd) {
  TFileChannel f;
  struct stat st;
  const int flags = ::fcntl(fd.Get(), F_GETFL);
  const bool writes = flags >= 0 && (flags & O_ACCMODE) != O_RDONLY;
  if (writes && ::fstat(fd.Get(), &st) == 0 && S_ISREG(st.st_mode)) f.WriteUnit = HostWriteUnit();
  f.Device = this;
  f.Handle = fd.Release();
  return f;
}

TIoError TPosixHost::OpenRead(const char* Name, TFaultFile File, TFileChannel& F) {
  // Not made again after EINTR: only a signal handler that asks the wait to end (a tool's
  // noting guard, while it opens a FIFO) interrupts an open.
  TFd fd(::open(Name, O_RDONLY | O_CLOEXEC));
  if (!fd.IsOpen()) return IoErrorFromErrno(errno);
  F = FileDevice.ChannelOf(std::move(fd));
  F.File = File;
  return IoOk();
}

int EmptyForWriting(int Fd) {
  // Only when it holds something: truncating the file that was just made empty makes some file
  // systems (ext4) flush it at close as if it replaced an old one, which costs more than the
  // whole extraction's writes.
  struct stat st;
  if (::fstat(Fd, &st) != 0 || (st.st_size != 0 && ::ftruncate(Fd, 0) != 0)) return errno;
  return 0;
}

TIoError TPosixFiles::Close(TFileHandle Handle) {
  TFd fd(Fd(Handle));
  if (!fd.Close()) return IoErrorFromErrno(errno);
  return IoOk();
}

TIoError TPosixFiles::Read(TFileHandle Handle, void* Buffer, uint32_t Count, uint32_t& Got) {
  return OneTransfer([&] { return ::read(Fd(Handle), Buffer, Count); }, Got);
}

TIoError TPosixFiles::Write(TFileHandle Handle, const void* Buffer, uint32_t Count, uint32_t& Put) {
  return OneTransfer([&] { return ::write(Fd(Handle), Buffer, Count); }, Put);
}

TIoError TPosixFiles::Seek(TFileHandle Handle, uint32_t Pos) {
  if (::lseek(Fd(Handle), static_cast<off_t>(Pos), SEEK_SET) < 0) return IoErrorFromErrno(errno);
  return IoOk();
}

TIoError TPosixFiles::Size(TFileHandle Handle, uint32_t& Size) {
  struct stat st;
  if (::fstat(Fd(Handle), &st) != 0) return IoErrorFromErrno(errno);
  // A size that 32 bits cannot hold must not pass for a smaller one.
  if (st.st_size < 0 || static_cast<uint64_t>(st.st_size) > 0xFFFFFFFFu) return IoErrorFromErrno(EOVERFLOW);
  Size = static_cast<uint32_t>(st.st_size);
  return IoOk();
}

TIoError TPosixFiles::Position(TFileHandle Handle, uint32_t& Pos) {
  off_t at = ::lseek(Fd(Handle), 0, SEEK_CUR);
  if (at < 0) return IoErrorFromErrno(errno);
  if (static_cast<uint64_t>(at) > 0xFFFFFFFFu) return IoErrorFromErrno(EOVERFLOW);
  Pos = static_cast<uint32_t>(at);
  return IoOk();
}
