// Portable: no platform calls.
#include "host/file_services.h"

#include <exception>

#include "runtime/exceptions.h"

namespace {

void Check(int code) {
  if (code != 0) RaiseInOutError(code);
}

void RequireOpen(const TFileChannel& F) {
  if (!F.IsOpen()) RaiseInOutError(IoNotOpen);
}

void Open(TFileChannel& F, const TShortString& Name, bool forWrite) {
  char name[CTextBufferSize];
  TFileHandle handle = NoFileHandle;
  Check(Host().OpenFile(ToCText(Name, name), forWrite, handle));
  F.Handle = handle;
}

// The platform moves what it can in one transfer; this goes on until the whole count has
// moved. A transfer of nothing raises shortCode: the file has ended (reading) or the medium is
// full (writing).
template <class TByte, class TTransfer>
void TransferExact(TFileChannel& F, TByte* at, uint32_t count, int shortCode, TTransfer transfer) {
  RequireOpen(F);
  for (uint32_t left = count; left > 0;) {
    uint32_t moved = 0;
    Check(transfer(F.Handle, at, left, moved));
    if (moved == 0) RaiseInOutError(shortCode);
    at += moved;
    left -= moved;
  }
}

}  // namespace

void OpenForRead(TFileChannel& F, const TShortString& Name) { Open(F, Name, false); }

void CreateForWrite(TFileChannel& F, const TShortString& Name) { Open(F, Name, true); }

void CloseChannel(TFileChannel& F) {
  RequireOpen(F);
  TFileHandle handle = F.Handle;
  // The channel counts as closed whatever the platform says: a handle is never closed twice.
  F.Handle = NoFileHandle;
  Check(Host().CloseFile(handle));
}

void ReadExact(TFileChannel& F, void* Buffer, uint32_t Count) {
  TransferExact(F, static_cast<uint8_t*>(Buffer), Count, IoReadBeyondEnd,
                [](TFileHandle h, uint8_t* at, uint32_t n, uint32_t& got) { return Host().ReadFile(h, at, n, got); });
}

void WriteExact(TFileChannel& F, const void* Buffer, uint32_t Count) {
  TransferExact(F, static_cast<const uint8_t*>(Buffer), Count, IoDiskFull,
                [](TFileHandle h, const uint8_t* at, uint32_t n, uint32_t& put) { return Host().WriteFile(h, at, n, put); });
}

void SeekTo(TFileChannel& F, uint32_t Pos) {
  RequireOpen(F);
  Check(Host().SeekFile(F.Handle, Pos));
}

uint32_t FileSizeOf(TFileChannel& F) {
  RequireOpen(F);
  uint32_t size = 0;
  Check(Host().FileSize(F.Handle, size));
  return size;
}

uint32_t FilePosOf(TFileChannel& F) {
  RequireOpen(F);
  uint32_t pos = 0;
  Check(Host().FilePosition(F.Handle, pos));
  return pos;
}

bool DeleteByName(const TShortString& Name) {
  char name[CTextBufferSize];
  return Host().DeleteByName(ToCText(Name, name));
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
