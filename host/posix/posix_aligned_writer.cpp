#include "host/posix/posix_aligned_writer.h"

#include <errno.h>
#include <string.h>
#include <unistd.h>

#include <algorithm>

// The carry never reaches a boundary: none lies in (At, At + Held]. So a piece that ends
// before the next boundary fits behind it, and after a whole send the descriptor stands on a
// boundary again.

size_t HostWriteUnit() { return std::max(AlignedWriteUnit, static_cast<size_t>(::sysconf(_SC_PAGESIZE))); }

TAlignedWriter::TAlignedWriter(int Fd, uint64_t Offset, size_t Unit, TGatherWrite Gather)
    : Out(Fd), At(Offset), Step(Unit), GatherWrite(Gather), Carry(new uint8_t[Unit]) {}

int TAlignedWriter::Send(const uint8_t* Data, size_t Count, size_t& Sent) {
  struct iovec pieces[2];
  int n = 0;
  if (Held > 0) pieces[n++] = {Carry, Held};
  if (Count > 0) pieces[n++] = {const_cast<uint8_t*>(Data), Count};
  ssize_t moved;
  do {
    moved = GatherWrite(Out, pieces, n);
  } while (moved < 0 && errno == EINTR);
  if (moved < 0) return errno;
  if (moved == 0) return ENOSPC;
  const auto m = static_cast<size_t>(moved);
  At += m;
  if (m < Held) {
    memmove(Carry, Carry + m, Held - m);
    Held -= m;
    Sent = 0;
  } else {
    Sent = m - Held;
    Held = 0;
  }
  return 0;
}

int TAlignedWriter::Write(const void* Data, size_t Count, size_t& Put) {
  const auto* data = static_cast<const uint8_t*>(Data);
  Put = 0;
  for (;;) {
    // Everything up to the last boundary that the piece reaches goes out now.
    const uint64_t boundary = (At + Held + Count) & ~static_cast<uint64_t>(Step - 1);
    if (boundary <= At + Held) {
      memcpy(Carry + Held, data, Count);
      Held += Count;
      Put = Count;
      return 0;
    }
    const auto due = static_cast<size_t>(boundary - (At + Held));
    size_t sent = 0;
    if (int err = Send(data, due, sent)) return err;
    if (sent == due) {
      // The carry went with it; the piece's tail is the new one.
      memcpy(Carry, data + due, Count - due);
      Held = Count - due;
      Put = Count;
      return 0;
    }
    // A short write: what went of the piece is taken, the caller offers the rest again.
    if (sent > 0) {
      Put = sent;
      return 0;
    }
    // Only carried bytes went: the same piece once more.
  }
}

int TAlignedWriter::Flush() {
  while (Held > 0) {
    size_t sent = 0;
    if (int err = Send(nullptr, 0, sent)) return err;
  }
  return 0;
}

TWriterTable::~TWriterTable() {
  for (TAlignedWriter* writer : Slots) delete writer;
}

TAlignedWriter* TWriterTable::Find(int Fd) const {
  const auto slot = static_cast<size_t>(Fd);
  return Fd >= 0 && slot < Slots.size() ? Slots[slot] : nullptr;
}

TAlignedWriter* TWriterTable::Make(int Fd, uint64_t Offset, size_t Unit) {
  const auto slot = static_cast<size_t>(Fd);
  if (slot >= Slots.size()) Slots.resize(slot + 1, nullptr);
  Slots[slot] = new TAlignedWriter(Fd, Offset, Unit);
  return Slots[slot];
}

void TWriterTable::Drop(int Fd) {
  const auto slot = static_cast<size_t>(Fd);
  if (Fd < 0 || slot >= Slots.size()) return;
  delete Slots[slot];
  Slots[slot] = nullptr;
}
