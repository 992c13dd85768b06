// Portable: no platform calls.
#include "payload/setup_header.h"

#include <cstring>

#include "host/memory.h"
#include "inflate/zlib_errors.h"
#include "payload/data_block.h"
#include "payload/offset_table.h"
#include "zlib.h"

namespace {

// The header block's content, released on every way out.
class TContentBuffer {
 public:
  explicit TContentBuffer(uint16_t size) : Size(size), P(static_cast<uint8_t*>(AllocBlock(size))) {}
  ~TContentBuffer() { FreeBlock(P, Size); }
  TContentBuffer(const TContentBuffer&) = delete;
  TContentBuffer& operator=(const TContentBuffer&) = delete;
  uint8_t* get() const { return P; }

 private:
  uint16_t Size;
  uint8_t* P;
};

}  // namespace

void ReadSetupHeader(TFileChannel& F, TSetupHeader& Header) {
  namespace f = data_block_field;
  const uint32_t start = FilePosOf(F);
  uint8_t header[DataBlockHeaderSize];
  ReadExact(F, header + f::HeaderAdler, 4);
  ReadExact(F, header + f::CompressedSize, 12);
  if (adler32(1, header + f::CompressedSize, 12) != GetLE32(header + f::HeaderAdler)) RaiseZlibDataError();
  SeekTo(F, start);

  // Only the low 16 bits: the block reader then rejects a larger block by its size test.
  const auto size = static_cast<uint16_t>(GetLE32(header + f::UncompressedSize));
  TContentBuffer content(size);
  ReadDataBlock(F, content.get(), size);

  // Nothing is read outside the content or written outside the record: a string that runs
  // past the block, or more fixed bytes than the record holds, is a damaged block.
  uint32_t cursor = 0;
  for (uint32_t i = 0; i < SetupHeaderStringCount; ++i) {
    if (size - cursor < 4) RaiseZlibDataError();
    const uint32_t len = GetLE32(content.get() + cursor) & 0xFFFF;
    cursor += 4;
    DisposeCountedStr(Header.Strings[i]);
    if (size - cursor < len) RaiseZlibDataError();
    NewCountedStr(Header.Strings[i], content.get() + cursor, len);
    cursor += len;
  }
  const uint32_t fixedBytes = size - cursor;
  if (fixedBytes > SetupHeaderFixedSize) RaiseZlibDataError();
  if (fixedBytes > 0) std::memcpy(Header.Fixed, content.get() + cursor, fixedBytes);
}

void DisposeSetupHeader(TSetupHeader& Header) {
  for (TCountedStr& s : Header.Strings) DisposeCountedStr(s);
}
