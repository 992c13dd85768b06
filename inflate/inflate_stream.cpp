// Portable: no platform calls.
#include "inflate/inflate_stream.h"

#include <cassert>
#include <cstring>
#include <exception>

#include "inflate/zlib_errors.h"
#include "inflate/zmem_hooks.h"
#include "runtime/exceptions.h"
#include "runtime/memory.h"
#include "zlib.h"

namespace {

// The interface version the inflater is written against; zlib accepts any 1.x caller.
constexpr char ZlibInterfaceVersion[] = "1.1.3";

// Indexed by SourceEnded: once the source has ended, every call finishes the stream.
constexpr int FlushFor[2] = {Z_NO_FLUSH, Z_FINISH};

// One of the two buffers, released on every way out.
class TBuffer {
 public:
  TBuffer() : P(static_cast<Bytef*>(AllocBlock(InflateBufferSize))) {}
  ~TBuffer() { FreeBlock(P, InflateBufferSize); }
  TBuffer(const TBuffer&) = delete;
  TBuffer& operator=(const TBuffer&) = delete;
  Bytef* get() const { return P; }

 private:
  Bytef* P;
};

// Ends the decompressor on every way out once it was initialised. A failure to end it is
// raised on a normal way out; while another failure travels outward it is dropped.
class TInflateEnder {
 public:
  explicit TInflateEnder(z_stream& stream) : Stream(stream), UncaughtAtStart(std::uncaught_exceptions()) {}
  ~TInflateEnder() noexcept(false) {
    int code;
    try {
      code = CheckZMemError(inflateEnd(&Stream));
    } catch (const Exception&) {
      if (std::uncaught_exceptions() > UncaughtAtStart) return;
      throw;
    }
    if (code != Z_OK && std::uncaught_exceptions() == UncaughtAtStart) RaiseZlibResult(code);
  }
  TInflateEnder(const TInflateEnder&) = delete;
  TInflateEnder& operator=(const TInflateEnder&) = delete;

 private:
  z_stream& Stream;
  int UncaughtAtStart;
};

}  // namespace

bool InflateStream(TInflateReadFunc ReadProc, TInflateWriteFunc WriteProc, void* Data, uint32_t& Adler) {
  // Released on every way out in reverse order: the decompressor is ended first, then the
  // output buffer and the input buffer are freed.
  TBuffer input;
  TBuffer output;

  z_stream stream;
  InitZStream(stream);
  int code = CheckZMemError(inflateInit_(&stream, ZlibInterfaceVersion, static_cast<int>(sizeof stream)));
  if (code != Z_OK) RaiseZlibResult(code);
  // Not ended when initialisation failed; from here on, ended on every way out.
  TInflateEnder endStream(stream);

  bool sourceEnded = false;
  for (;;) {
    // While zlib still holds input, nothing is read and it goes on where it stopped.
    if (stream.avail_in == 0) {
      stream.next_in = input.get();
      stream.total_in = 0;
      if (!sourceEnded) {
        stream.avail_in = ReadProc(input.get(), InflateBufferSize, Data);
        assert(stream.avail_in <= InflateBufferSize);
        if (stream.avail_in == 0) sourceEnded = true;
      }
    }
    // Every pass starts with the whole output buffer empty.
    stream.next_out = output.get();
    stream.avail_out = InflateBufferSize;
    stream.total_out = 0;

    code = CheckZMemError(inflate(&stream, FlushFor[sourceEnded]));
    if (code != Z_OK && code != Z_STREAM_END) RaiseZlibResult(code, sourceEnded);

    if (stream.total_out > 0) {
      auto produced = static_cast<uint16_t>(stream.total_out);
      if (WriteProc(output.get(), produced, Data) != produced) return false;
    }
    if (code == Z_STREAM_END) break;
  }
  // zlib has checked the stream's trailer against the Adler-32 it kept of the output, and
  // every byte of that output was accepted by the write callback: it is the checksum of what
  // was written, with no second pass over the data.
  Adler = static_cast<uint32_t>(stream.adler);
  return true;
}

uint16_t ReadFromSource(void* Buf, uint16_t Count, void* Data) {
  TDecompressSource& source = static_cast<TDecompressIO*>(Data)->Source;
  uint32_t n = Count;
  if (n > source.Left) n = source.Left;
  if (source.File != nullptr) {
    ReadExact(*source.File, Buf, n);
  } else if (n > 0) {
    std::memcpy(Buf, source.Memory, n);
    source.Memory += n;
  }
  source.Left -= n;
  return static_cast<uint16_t>(n);
}

uint16_t WriteToDest(const void* Buf, uint16_t Count, void* Data) {
  TDecompressDest& dest = static_cast<TDecompressIO*>(Data)->Dest;
  uint32_t n = Count;
  if (dest.Left != NoDestLimit && n > dest.Left) n = dest.Left;
  if (dest.File != nullptr) {
    dest.File->Write(Buf, n);
  } else if (n > 0) {
    std::memcpy(dest.Memory, Buf, n);
    dest.Memory += n;
  }
  if (dest.Left != NoDestLimit) dest.Left -= n;
  return static_cast<uint16_t>(n);
}

bool DecompressData(TDecompressSource& Source, TDecompressDest& Dest, uint32_t& Adler) {
  TDecompressIO io{Source, Dest};
  return InflateStream(ReadFromSource, WriteToDest, &io, Adler);
}
