#include "platform/posix_fd.h"

#include <errno.h>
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
