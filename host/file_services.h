// Portable: no platform calls.
//
// File channels: a file opened by name in byte units with a current position. Each service
// completes or raises EInOutError with the text of its code; only DeleteByName never raises.
// A failed open leaves the channel closed; a failed read, write or seek leaves it open for the
// caller's clean-up. Any operation on a closed channel fails with code 103.
#pragma once

#include <cstdint>

#include "host/host.h"
#include "runtime/short_string.h"

struct TFileChannel {
  TFileHandle Handle = NoFileHandle;
  bool IsOpen() const { return Handle != NoFileHandle; }
};

void OpenForRead(TFileChannel& F, const TShortString& Name);
// Creates the file, or empties an existing one, and opens it for writing.
void CreateForWrite(TFileChannel& F, const TShortString& Name);
// Closed whatever happens; raises what the platform reports, which for a file written to may
// be the failure to place its last bytes ("Disk full").
void CloseChannel(TFileChannel& F);
// Exactly Count bytes or EInOutError (100 for a short read, 101 for a short write).
void ReadExact(TFileChannel& F, void* Buffer, uint32_t Count);
void WriteExact(TFileChannel& F, const void* Buffer, uint32_t Count);
void SeekTo(TFileChannel& F, uint32_t Pos);
// Leaves the position unchanged.
uint32_t FileSizeOf(TFileChannel& F);
uint32_t FilePosOf(TFileChannel& F);
bool DeleteByName(const TShortString& Name);

// Closes its channel when the scope ends, if it is still open. On a normal way out a failure
// to close is raised; while another failure is already travelling outward it is dropped, so
// that the first failure is the one reported.
class TChannelCloser {
 public:
  explicit TChannelCloser(TFileChannel& F);
  ~TChannelCloser() noexcept(false);
  TChannelCloser(const TChannelCloser&) = delete;
  TChannelCloser& operator=(const TChannelCloser&) = delete;

 private:
  TFileChannel& Channel;
  int UncaughtAtStart;
};
