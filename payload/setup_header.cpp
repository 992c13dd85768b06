// Portable: no platform calls.
#include "payload/setup_header.h"

#include <cstring>

#include "inflate/zlib_errors.h"
#include "payload/data_block.h"
#include "runtime/memory.h"

namespace {

// The header block's content, released on every way out.
class TContentBuffer {
 public:
  explicit TContentBuffer(uint16_t Size) : BufSize(Size), P(static_cast<uint8_t*>(AllocBlock(Size))) {}
  ~TContentBuffer() { FreeBlock(P, BufSize); }
  TContentBuffer(const TContentBuffer&) = delete;
  TContentBuffer& operator=(const TContentBuffer&) = delete;
  uint8_t* get() const { return P; }

 private:
  uint16_t BufSize;
  uint8_t* P;
};

}  // namespace

TSetupHeaderLayout WalkSetupHeader(const uint8_t* Content, uint32_t Size) {
  TSetupHeaderLayout l;
  uint32_t cursor = 0;
  for (uint32_t i = 0; i < SetupHeaderStringCount; ++i) {
    if (Size - cursor < StringLengthSize) {
      l.Fault = TSetupHeaderFault::LengthCut;
      return l;
    }
    const uint32_t len = GetLE32(Content + cursor) & StringLengthMask;
    cursor += StringLengthSize;
    ++l.LengthsFound;
    l.Strings[i] = {cursor, len};
    if (Size - cursor < len) {
      l.Fault = TSetupHeaderFault::TextCut;
      return l;
    }
    ++l.StringsFound;
    cursor += len;
  }
  l.Fixed = {cursor, Size - cursor};
  if (l.Fixed.Size > SetupHeaderFixedSize) l.Fault = TSetupHeaderFault::FixedTooLong;
  return l;
}

void ReadSetupHeader(TFileChannel& F, TSetupHeader& Header) {
  // The header is read once: its checksum is tested here, before the buffer is allocated, and
  // the block reader goes on behind it with the same tests it makes of a block it reads whole.
  const TBlockHeaderFound found = PrecheckDataBlockHeader(F);
  // Only the low 16 bits: the block reader then rejects a larger block by its size test.
  const auto size = static_cast<uint16_t>(found.Header.UncompressedSize);
  TContentBuffer content(size);
  ReadDataBlockBehindHeader(F, found, content.get(), size);

  // Nothing is read outside the content or written outside the record: a string that runs
  // past the block, or more fixed bytes than the record holds, is a damaged block. The strings
  // before the damage are made all the same, as the walk met them.
  const TSetupHeaderLayout l = WalkSetupHeader(content.get(), size);
  for (uint32_t i = 0; i < l.LengthsFound; ++i) {
    DisposeCountedStr(Header.Strings[i]);
    if (i < l.StringsFound) NewCountedStr(Header.Strings[i], content.get() + l.Strings[i].At, l.Strings[i].Size);
  }
  if (l.Fault != TSetupHeaderFault::None) RaiseZlibDataError();
  if (l.Fixed.Size > 0) std::memcpy(Header.Fixed, content.get() + l.Fixed.At, l.Fixed.Size);
}

void DisposeSetupHeader(TSetupHeader& Header) {
  for (TCountedStr& s : Header.Strings) DisposeCountedStr(s);
}
