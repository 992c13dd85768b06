// The file-data area that `distpack build --files` writes, read back: one zlib stream that
// holds the files' bytes back to back, in the order of the list of files, inflated a piece at
// a time as the files are taken in turn. Memory stays at one input buffer and zlib's state,
// whatever the size of the files.
#pragma once

#include <cstdint>
#include <memory>

#include "host/file_services.h"

class TFileDataReader {
 public:
  // The StreamSize bytes at At in F, which must stay open while this lives. F may be moved
  // between the reads (to read the next block of the list): each read places it itself.
  // Raises EOutOfMemory when zlib cannot have its state.
  TFileDataReader(TFileChannel& F, uint32_t At, uint32_t StreamSize);
  ~TFileDataReader();
  TFileDataReader(const TFileDataReader&) = delete;
  TFileDataReader& operator=(const TFileDataReader&) = delete;

  // Exactly Count inflated bytes at Buffer, the next ones. Raises EZlibDataError when the
  // stream is damaged or ends before them (at its own end, or at StreamSize), and what F's
  // reads raise; nothing more can be read then.
  void Read(uint8_t* Buffer, uint32_t Count);
  // Checks that the stream ends where the files end: its end comes without a byte more, its
  // trailer's checksum of everything inflated holds, and its last byte is the StreamSize-th.
  // Raises EZlibDataError otherwise.
  void Finish();

  // How far into the stream the reads have come, for messages.
  uint32_t StreamRead() const;

 private:
  struct TState;
  std::unique_ptr<TState> State;
};
