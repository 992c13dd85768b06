#include "setup_program/byte_source.h"

namespace setup_program {

TSourceChannel::TSourceChannel(TByteSource& Src, const std::string& Name) : Source(Src) {
  F.Device = this;
  F.Handle = 1;
  F.File = TFaultFile::Named;
  // The faults name at most a short string's worth: the last characters, which tell the file.
  const size_t keep = Name.size() > TShortString::Capacity ? TShortString::Capacity : Name.size();
  F.Name = TShortString(std::string_view(Name).substr(Name.size() - keep));
}

TIoError TSourceChannel::Read(TFileHandle, void* Buffer, uint32_t Count, uint32_t& Got) {
  try {
    Got = static_cast<uint32_t>(Source.ReadAt(At, Buffer, Count));
  } catch (const EByteSourceError& e) {
    Got = 0;
    return IoSystemError(e.Code);
  }
  At += Got;
  return IoOk();
}

TIoError TSourceChannel::Write(TFileHandle, const void*, uint32_t, uint32_t& Put) {
  Put = 0;
  return IoFault(TIoCode::AccessDenied);
}

TIoError TSourceChannel::Seek(TFileHandle, uint32_t Pos) {
  At = Pos;
  return IoOk();
}

TIoError TSourceChannel::Size(TFileHandle, uint32_t& Size) {
  uint64_t size = 0;
  try {
    size = Source.Size();
  } catch (const EByteSourceError& e) {
    return IoSystemError(e.Code);
  }
  // No distribution file is larger: every position in one is a 32-bit number.
  if (size > 0xFFFFFFFFu) return IoFault(TIoCode::InvalidFilename);
  Size = static_cast<uint32_t>(size);
  return IoOk();
}

TIoError TSourceChannel::Position(TFileHandle, uint32_t& Pos) {
  Pos = At;
  return IoOk();
}

TIoError TSourceChannel::Close(TFileHandle) { return IoOk(); }

}  // namespace setup_program
