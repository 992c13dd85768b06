// POSIX descriptors, for the host and the tools alike: one owner that closes it, and a write
// that places every byte.
#pragma once

#include <stddef.h>

// Owns a descriptor (or none, -1): closes it when the owner goes; handed on by moving.
class TFd {
 public:
  explicit TFd(int Fd = -1) : Owned(Fd) {}
  ~TFd() { Close(); }
  TFd(TFd&& Other) noexcept : Owned(Other.Release()) {}
  TFd& operator=(TFd&& Other) noexcept;
  TFd(const TFd&) = delete;
  TFd& operator=(const TFd&) = delete;

  int Get() const { return Owned; }
  bool IsOpen() const { return Owned >= 0; }
  // The descriptor, no longer owned.
  int Release();
  // Closes it now. False when the close reported a failure (errno says which); the descriptor
  // is released all the same and never closed twice. An interrupted close counts as done: the
  // descriptor is gone then, and a retry could close one that another open has taken.
  bool Close();

 private:
  int Owned;
};

// Writes all Size bytes of Data to Fd, going on after an interrupted or partial write. Returns
// 0, or the errno of the write that failed (ENOSPC for one that placed nothing).
int WriteWhole(int Fd, const void* Data, size_t Size);

// How far to look for open descriptors where they cannot be closed as a range: below the soft
// limit of open files, and below 65536 (a larger limit would cost a call for every number).
int DescriptorScanLimit();

// Closes every descriptor from From to To, in one call where the kernel has close_range, else
// one at a time below Limit. Async-signal-safe: a child made by vfork may call it.
void CloseDescriptors(unsigned From, unsigned To, int Limit);
