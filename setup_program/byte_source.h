// A distribution file as the tools and the setup program read it: an open file read by
// position, with no limit on its path's length, and a file channel over it for the payload's
// readers. One implementation per platform (byte_source_posix.cpp, byte_source_win32.cpp).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>

#include "runtime/file_channel.h"

namespace setup_program {

// A failed open or read: what() names the file and the system's reason.
class EByteSourceError : public std::runtime_error {
 public:
  EByteSourceError(int SystemCode, const std::string& Text) : std::runtime_error(Text), Code(SystemCode) {}
  int Code;  // errno, or GetLastError()
};

class TByteSource {
 public:
  virtual ~TByteSource() = default;
  virtual uint64_t Size() = 0;
  // Up to Count bytes at Pos; fewer only at the end of the file. Reads by position: what else
  // shares the open file (the loader's own reader) is not disturbed.
  virtual size_t ReadAt(uint64_t Pos, void* Buffer, size_t Count) = 0;
  // For a file handed over: once it is known to be the distribution file, the handed-over
  // descriptor or handle is no longer inherited by programs this process starts.
  virtual void KeepFromChildren() {}
};

// The file at Path (UTF-8 on Windows), opened for reading, links followed: a name the user
// gave. Throws EByteSourceError.
std::unique_ptr<TByteSource> OpenFileSource(const std::string& Path);

// The loader's own open file when it handed it over: the value of the environment variable
// Variable, when it is set, is a number in decimal and names an open regular file that can be
// read. Null otherwise, with Why saying why it was not taken (empty when the variable is not
// set). The result reads a private copy of it; the one handed over is left as it is, open,
// until KeepFromChildren.
std::unique_ptr<TByteSource> TakeHandedOverSource(const char* Variable, std::string& Why);

// A file channel that reads Source from position 0; it never writes. Name names the file in
// the faults the channel raises. Source must outlive it.
class TSourceChannel final : private TChannelDevice {
 public:
  TSourceChannel(TByteSource& Source, const std::string& Name);
  TSourceChannel(const TSourceChannel&) = delete;
  TSourceChannel& operator=(const TSourceChannel&) = delete;
  TFileChannel& Channel() { return F; }

 private:
  TIoError Read(TFileHandle Handle, void* Buffer, uint32_t Count, uint32_t& Got) override;
  TIoError Write(TFileHandle Handle, const void* Buffer, uint32_t Count, uint32_t& Put) override;
  TIoError Seek(TFileHandle Handle, uint32_t Pos) override;
  TIoError Size(TFileHandle Handle, uint32_t& Size) override;
  TIoError Position(TFileHandle Handle, uint32_t& Pos) override;
  TIoError Close(TFileHandle Handle) override;

  TByteSource& Source;
  uint32_t At = 0;
  TFileChannel F;
};

}  // namespace setup_program
