// Writes to a file so that every write the kernel sees starts and ends on a page boundary,
// without copying what it is given. A file system takes a write that ends inside a page, and
// the next one that starts there, at a much higher cost per byte than whole pages (about 30%
// more for the inflater's 32,000-byte pieces on ext4), so the unaligned tail of each piece
// waits in a carry of less than a page, and goes out in front of the next piece's aligned part
// in one writev. Only that tail is copied. A piece that ends inside the carry's page is only
// copied, with no call at all.
//
// What the carry holds has been taken but is not in the file yet: Flush writes it, and a
// failure to place it is reported there, the way a write would have reported it.
#pragma once

#include <stddef.h>
#include <stdint.h>
#include <sys/types.h>
#include <sys/uio.h>

#include <memory>

class TAlignedWriter {
 public:
  // The kernel's writev, or a stand-in that tests put in its place.
  using TGatherWrite = ssize_t (*)(int Fd, const struct iovec* Pieces, int Count);

  // For Fd, whose position is Offset; pages of Unit bytes (a power of two; 1 writes every
  // piece straight through, for what is not a regular file).
  TAlignedWriter(int Fd, uint64_t Offset, size_t Unit, TGatherWrite Gather = ::writev);

  // Takes Put bytes of Data (Count above 0), as one write would: Put is below Count only when
  // the medium filled up on the way, and never 0 with a result of 0. Returns 0 or the errno of
  // the write that failed; the carry then still holds what was not placed.
  int Write(const void* Data, size_t Count, size_t& Put);
  // Writes what the carry holds. Returns 0 or the errno of the write that failed (ENOSPC for
  // one that placed nothing).
  int Flush();

  size_t Carried() const { return Held; }

 private:
  // One writev of the carry and Count bytes of Data behind it; on success Sent says how many
  // went, and the carry has lost those of its own. Returns 0 or an errno.
  int Send(const uint8_t* Data, size_t Count, size_t& Sent);

  int Out;
  uint64_t At;  // the descriptor's position: where the carry's first byte goes
  size_t Page;
  TGatherWrite GatherWrite;
  std::unique_ptr<uint8_t[]> Carry;
  size_t Held = 0;
};
