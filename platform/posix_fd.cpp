#include "platform/posix_fd.h"

#include <errno.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

TFd& TFd::operator=(TFd&& Other) noexcept {
  if (this != &Other) {
    Close();
    Owned = Other.Release();
  }
  return *this;
}

int TFd::Release() {
  int fd = Owned;
  Owned = -1;
  return fd;
}

bool TFd::Close() {
  if (Owned < 0) return true;
  return ::close(Release()) == 0 || errno == EINTR;
}

int WriteWhole(int Fd, const void* Data, size_t Size) {
  const char* at = static_cast<const char*>(Data);
  while (Size > 0) {
    ssize_t n = ::write(Fd, at, Size);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return errno;
    if (n == 0) return ENOSPC;
    at += n;
    Size -= static_cast<size_t>(n);
  }
  return 0;
}

int DescriptorScanLimit() {
  rlimit files{};
  return ::getrlimit(RLIMIT_NOFILE, &files) == 0 && files.rlim_cur < 65536 ? static_cast<int>(files.rlim_cur) : 65536;
}

void CloseDescriptors(unsigned From, unsigned To, int Limit) {
  if (From > To) return;
  // Through syscall: not every C library has a close_range of its own (musl has none); a
  // kernel before 5.9 answers ENOSYS, and the loop below does the work.
  if (::syscall(SYS_close_range, From, To, 0) == 0) return;
  for (unsigned fd = From; fd <= To && fd < static_cast<unsigned>(Limit); ++fd) ::close(static_cast<int>(fd));
}
