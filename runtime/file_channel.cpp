// Portable: no platform calls.
#include "runtime/file_channel.h"

#include <exception>

#include "runtime/exceptions.h"

namespace {

void Check(const TFileChannel& F, TIoError error) {
  if (error) RaiseInOutError(error, F.File, F.Name);
}

void RequireOpen(const TFileChannel& F) {
  if (!F.IsOpen()) Check(F, IoFault(TIoCode::NotOpen));
}

// The device moves what it can in one transfer; this goes on until the whole count has moved.
// A transfer of nothing raises shortCode: the file has ended (reading) or the medium is full
// (writing).
template <class TByte, class TTransfer>
void TransferExact(TFileChannel& F, TByte* at, uint32_t count, TIoCode shortCode, TTransfer transfer) {
  RequireOpen(F);
  for (uint32_t left = count; left > 0;) {
    uint32_t moved = 0;
    Check(F, transfer(at, left, moved));
    if (moved == 0) Check(F, IoFault(shortCode));
    at += moved;
    left -= moved;
  }
}

}  // namespace

void CloseChannel(TFileChannel& F) {
  RequireOpen(F);
  TChannelDevice* device = F.Device;
  // The channel counts as closed whatever the device says: a handle is never closed twice.
  F.Device = nullptr;
  Check(F, device->Close(F.Handle));
}

void ReadExact(TFileChannel& F, void* Buffer, uint32_t Count) {
  TransferExact(F, static_cast<uint8_t*>(Buffer), Count, TIoCode::ReadBeyondEnd,
                [&F](uint8_t* at, uint32_t n, uint32_t& got) { return F.Device->Read(F.Handle, at, n, got); });
}

void WriteExact(TFileChannel& F, const void* Buffer, uint32_t Count) {
  TransferExact(F, static_cast<const uint8_t*>(Buffer), Count, TIoCode::DiskFull,
                [&F](const uint8_t* at, uint32_t n, uint32_t& put) { return F.Device->Write(F.Handle, at, n, put); });
}

void SeekTo(TFileChannel& F, uint32_t Pos) {
  RequireOpen(F);
  Check(F, F.Device->Seek(F.Handle, Pos));
}

uint32_t FileSizeOf(TFileChannel& F) {
  RequireOpen(F);
  uint32_t size = 0;
  Check(F, F.Device->Size(F.Handle, size));
  return size;
}

uint32_t FilePosOf(TFileChannel& F) {
  RequireOpen(F);
  uint32_t pos = 0;
  Check(F, F.Device->Position(F.Handle, pos));
  return pos;
}

TChannelCloser::TChannelCloser(TFileChannel& F) : Channel(F), UncaughtAtStart(std::uncaught_exceptions()) {}

TChannelCloser::~TChannelCloser() noexcept(false) {
  if (!Channel.IsOpen()) return;
  if (std::uncaught_exceptions() > UncaughtAtStart) {
    try {
      CloseChannel(Channel);
    } catch (const Exception&) {
      // Another failure is on its way out; it is the one to report.
    }
    return;
  }
  CloseChannel(Channel);
}
