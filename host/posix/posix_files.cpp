// File channels on POSIX: plain descriptors, errno mapped onto the file-access error codes.
#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <new>

#include "host/host.h"
#include "host/posix/posix_host.h"
#include "platform/posix_fd.h"
#include "runtime/exceptions.h"

int IoCodeFromErrno(int Err) {
  switch (Err) {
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
    default: return IoPlatformError(Err);
  }
}

namespace {

int Fd(TFileHandle handle) { return static_cast<int>(handle); }

// One read or write: made again when a signal interrupted it before anything moved, as if
// nothing had come between.
template <class TCall>
int OneTransfer(TCall call, uint32_t& moved) {
  ssize_t n;
  do {
    n = call();
  } while (n < 0 && errno == EINTR);
  if (n < 0) return IoCodeFromErrno(errno);
  moved = static_cast<uint32_t>(n);
  return 0;
}

}  // namespace

int TPosixHost::OpenFile(const char* Name, bool ForWrite, TFileHandle& Handle) {
  int held = OpenHeldTemp(Name, ForWrite, Handle);
  if (held >= 0) return held;
  // Never through a link put in the place of a file to write.
  int flags = ForWrite ? (O_WRONLY | O_CREAT | O_NOFOLLOW) : O_RDONLY;
  // Not made again after EINTR: only a signal handler that asks the wait to end (a tool's
  // noting guard, while it opens a FIFO) interrupts an open.
  int opened = ::open(Name, flags | O_CLOEXEC, 0600);
  if (opened < 0) return IoCodeFromErrno(errno);
  TFd fd(opened);
  if (ForWrite) {
    if (int err = EmptyForWriting(fd.Get()); err != 0) return IoCodeFromErrno(err);
  }
  Handle = fd.Release();
  return 0;
}

int EmptyForWriting(int Fd) {
  // Only when it holds something: truncating the file that was just made empty makes some file
  // systems (ext4) flush it at close as if it replaced an old one, which costs more than the
  // whole extraction's writes.
  struct stat st;
  if (::fstat(Fd, &st) != 0 || (st.st_size != 0 && ::ftruncate(Fd, 0) != 0)) return errno;
  return 0;
}

int TPosixHost::CloseFile(TFileHandle Handle) {
  TFd fd(Fd(Handle));
  // The file is closed whatever its last write gives; that write's failure comes first.
  int err = SettleWrites(fd.Get());
  if (!fd.Close() && err == 0) err = errno;
  return err == 0 ? 0 : IoCodeFromErrno(err);
}

int TPosixHost::ReadFile(TFileHandle Handle, void* Buffer, uint32_t Count, uint32_t& Got) {
  return OneTransfer([&] { return ::read(Fd(Handle), Buffer, Count); }, Got);
}

int TPosixHost::WriteFile(TFileHandle Handle, const void* Buffer, uint32_t Count, uint32_t& Put) {
  TAlignedWriter* writer = WriterFor(Fd(Handle));
  if (writer == nullptr) return OneTransfer([&] { return ::write(Fd(Handle), Buffer, Count); }, Put);
  size_t put = 0;
  if (int err = writer->Write(Buffer, Count, put); err != 0) return IoCodeFromErrno(err);
  Put = static_cast<uint32_t>(put);
  return 0;
}

TAlignedWriter* TPosixHost::WriterFor(int fd) {
  if (fd < 0) return nullptr;
  if (TAlignedWriter* writer = Writers.Find(fd)) return writer;
  struct stat st;
  off_t at = ::lseek(fd, 0, SEEK_CUR);
  const bool aligned = at >= 0 && ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
  try {
    return Writers.Make(fd, aligned ? static_cast<uint64_t>(at) : 0, aligned ? HostWriteUnit() : 1);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

int TPosixHost::SettleWrites(int fd) {
  TAlignedWriter* writer = Writers.Find(fd);
  if (writer == nullptr) return 0;
  int err = writer->Flush();
  Writers.Drop(fd);
  return err;
}

int TPosixHost::SeekFile(TFileHandle Handle, uint32_t Pos) {
  if (int err = SettleWrites(Fd(Handle)); err != 0) return IoCodeFromErrno(err);
  if (::lseek(Fd(Handle), static_cast<off_t>(Pos), SEEK_SET) < 0) return IoCodeFromErrno(errno);
  return 0;
}

int TPosixHost::FileSize(TFileHandle Handle, uint32_t& Size) {
  if (int err = SettleWrites(Fd(Handle)); err != 0) return IoCodeFromErrno(err);
  struct stat st;
  if (::fstat(Fd(Handle), &st) != 0) return IoCodeFromErrno(errno);
  // A size that 32 bits cannot hold must not pass for a smaller one.
  if (st.st_size < 0 || static_cast<uint64_t>(st.st_size) > 0xFFFFFFFFu) return IoCodeFromErrno(EOVERFLOW);
  Size = static_cast<uint32_t>(st.st_size);
  return 0;
}

int TPosixHost::FilePosition(TFileHandle Handle, uint32_t& Pos) {
  if (int err = SettleWrites(Fd(Handle)); err != 0) return IoCodeFromErrno(err);
  off_t at = ::lseek(Fd(Handle), 0, SEEK_CUR);
  if (at < 0) return IoCodeFromErrno(errno);
  if (static_cast<uint64_t>(at) > 0xFFFFFFFFu) return IoCodeFromErrno(EOVERFLOW);
  Pos = static_cast<uint32_t>(at);
  return 0;
}
