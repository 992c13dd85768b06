// Writes to a file in pieces that start and end on boundaries of a fixed unit, whatever the
// sizes it is given: what a piece holds short of the next boundary waits in a carry, and goes
// out in front of the next piece's part up to its last boundary, in one writev. Only what
// waits is copied; a piece that ends before the next boundary is copied whole and makes no call.
//
// The host's unit is AlignedWriteUnit, not the page. A file system takes a write that starts
// or ends inside a page at a higher cost per byte than whole pages, and one that caches a file
// in folios as large as its writes are long and aligned (ext4 here) gains as much again from
// large aligned writes: on ext4 here, 256 MiB in the inflater's 32,000-byte pieces as they come
// takes more than twice as long as in aligned 256 KiB writes; about 0.9 of it carried to 4 KiB
// boundaries (nothing copied), and 0.5 carried to 256 KiB ones (most of it copied once). See
// bench/README.md.
//
// What the carry holds has been taken but is not in the file yet: Flush writes it, and a
// failure to place it is reported there, the way a write would have reported it.
#pragma once

#include <stddef.h>
#include <stdint.h>
#include <sys/types.h>
#include <sys/uio.h>

#include <vector>

// The host's unit: a multiple of every page size in use, and the size of the reference loop's
// buffers.
constexpr size_t AlignedWriteUnit = 256 * 1024;

// The boundaries of the host's writes to a regular file: AlignedWriteUnit, or the page where a
// page is larger.
size_t HostWriteUnit();

class TAlignedWriter {
 public:
  // The kernel's writev, or a stand-in that tests put in its place.
  using TGatherWrite = ssize_t (*)(int Fd, const struct iovec* Pieces, int Count);

  // For Fd, whose position is Offset; boundaries every Unit bytes (a power of two; 1 writes
  // every piece straight through, for what is not a regular file). The carry is Unit bytes.
  TAlignedWriter(int Fd, uint64_t Offset, size_t Unit, TGatherWrite Gather = ::writev);
  ~TAlignedWriter() { delete[] Carry; }
  TAlignedWriter(const TAlignedWriter&) = delete;
  TAlignedWriter& operator=(const TAlignedWriter&) = delete;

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
  size_t Step;  // the unit
  TGatherWrite GatherWrite;
  uint8_t* Carry;  // Unit bytes, owned
  size_t Held = 0;
};

// The writers of a host by descriptor, each owned by the table: made by Make, ended by Drop or
// with the table. (Owned by hand: the stub's build against musl has no <memory>, whose C++20
// form brings in the streams.)
class TWriterTable {
 public:
  TWriterTable() = default;
  ~TWriterTable();
  TWriterTable(const TWriterTable&) = delete;
  TWriterTable& operator=(const TWriterTable&) = delete;

  // nil when the descriptor has none.
  TAlignedWriter* Find(int Fd) const;
  // A new writer for Fd, which has none; raises std::bad_alloc, and then Fd still has none.
  TAlignedWriter* Make(int Fd, uint64_t Offset, size_t Unit);
  // Ends Fd's writer, if it has one.
  void Drop(int Fd);

 private:
  std::vector<TAlignedWriter*> Slots;
};
