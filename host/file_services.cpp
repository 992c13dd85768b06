// Portable: no platform calls.
#include "host/file_services.h"

#include <exception>

#include "host/exceptions.h"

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

// The platform moves what it can in one transfer; these go on until the whole count has
// moved, the file has ended (a transfer of nothing on reading) or the medium is full (one of
// nothing on writing).
void ReadExact(TFileChannel& F, void* Buffer, uint32_t Count) {
  RequireOpen(F);
  auto* at = static_cast<uint8_t*>(Buffer);
  for (uint32_t left = Count; left > 0;) {
    uint32_t got = 0;
    Check(Host().ReadFile(F.Handle, at, left, got));
    if (got == 0) RaiseInOutError(IoReadBeyondEnd);
    at += got;
    left -= got;
  }
}

void WriteExact(TFileChannel& F, const void* Buffer, uint32_t Count) {
  RequireOpen(F);
  auto* at = static_cast<const uint8_t*>(Buffer);
  for (uint32_t left = Count; left > 0;) {
    uint32_t put = 0;
    Check(Host().WriteFile(F.Handle, at, left, put));
    if (put == 0) RaiseInOutError(IoDiskFull);
    at += put;
    left -= put;
  }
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
