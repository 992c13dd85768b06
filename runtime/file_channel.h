// Portable: no platform calls.
//
// File channels: an open file in byte units with a current position, whose transfers go through
// the device that opened it (a host's files; the scripted host's in the tests). Each service
// completes or raises EInOutError, naming the channel's file; a failed read, write or seek leaves
// the channel open for the caller's clean-up. Any operation on a closed channel fails with
// TIoCode::NotOpen.
#pragma once

#include <cstdint>

#include "runtime/fault.h"
#include "runtime/short_string.h"

using TFileHandle = intptr_t;

// What a channel's transfers go through. One transfer moves at most Count bytes (Count above 0)
// and may move fewer: ReadExact and WriteExact go on until the whole count has moved. Got is 0
// only at the end of the file, Put only when the medium is full. Every operation returns no code
// or the failure's; Close closes the handle whatever it returns.
class TChannelDevice {
 public:
  virtual TIoError Read(TFileHandle Handle, void* Buffer, uint32_t Count, uint32_t& Got) = 0;
  virtual TIoError Write(TFileHandle Handle, const void* Buffer, uint32_t Count, uint32_t& Put) = 0;
  // Position from the start; beyond the end is accepted.
  virtual TIoError Seek(TFileHandle Handle, uint32_t Pos) = 0;
  virtual TIoError Size(TFileHandle Handle, uint32_t& Size) = 0;
  virtual TIoError Position(TFileHandle Handle, uint32_t& Pos) = 0;
  virtual TIoError Close(TFileHandle Handle) = 0;

 protected:
  ~TChannelDevice() = default;
};

struct TFileChannel {
  TChannelDevice* Device = nullptr;  // null while closed
  TFileHandle Handle = 0;
  // Which file it is, for the faults; kept when the channel closes.
  TFaultFile File = TFaultFile::None;
  TShortString Name;
  // The boundaries the device writes best on, a power of two (1: any): what a write sink over
  // the channel gathers to (runtime/write_sink.h).
  uint32_t WriteUnit = 1;

  bool IsOpen() const { return Device != nullptr; }
};

// Closed whatever happens; raises what the device reports.
void CloseChannel(TFileChannel& F);
// Exactly Count bytes or EInOutError (ReadBeyondEnd for a short read, DiskFull for a short
// write).
void ReadExact(TFileChannel& F, void* Buffer, uint32_t Count);
void WriteExact(TFileChannel& F, const void* Buffer, uint32_t Count);
void SeekTo(TFileChannel& F, uint32_t Pos);
// Leaves the position unchanged.
uint32_t FileSizeOf(TFileChannel& F);
uint32_t FilePosOf(TFileChannel& F);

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
