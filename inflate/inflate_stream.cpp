// Portable: no platform calls.
#include "inflate/inflate_stream.h"

#include <cassert>
#include <cstring>
#include <exception>

#include "host/file_services.h"
#include "host/memory.h"
#include "inflate/zlib_errors.h"
#include "inflate/zmem_hooks.h"
#include "runtime/exceptions.h"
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
    if (code != Z_OK && std::uncaught_exceptions() == UncaughtAtStart) throw EZlibInternalError(code);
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
  if (code != Z_OK) throw EZlibInternalError(code);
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
    if (code == Z_DATA_ERROR) RaiseZlibDataError();
    if (code != Z_OK && code != Z_STREAM_END) throw EZlibInternalError(code);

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
  auto& io = *static_cast<TDecompressIO*>(Data);
  uint32_t n = Count;
  if (n > io.SourceLeft) n = io.SourceLeft;
  if (io.SourceIsFile) {
    ReadExact(*static_cast<TFileChannel*>(io.Source), Buf, n);
  } else if (n > 0) {
    std::memcpy(Buf, io.Source, n);
    io.Source = static_cast<uint8_t*>(io.Source) + n;
  }
  io.SourceLeft -= n;
  return static_cast<uint16_t>(n);
}

uint16_t WriteToDest(const void* Buf, uint16_t Count, void* Data) {
  auto& io = *static_cast<TDecompressIO*>(Data);
  uint32_t n = Count;
  if (io.DestLeft != NoDestLimit && n > io.DestLeft) n = io.DestLeft;
  if (io.DestIsFile) {
    WriteExact(*static_cast<TFileChannel*>(io.Dest), Buf, n);
  } else if (n > 0) {
    std::memcpy(io.Dest, Buf, n);
    io.Dest = static_cast<uint8_t*>(io.Dest) + n;
  }
  if (io.DestLeft != NoDestLimit) io.DestLeft -= n;
  return static_cast<uint16_t>(n);
}

bool DecompressData(void* Source, uint32_t SourceLeft, bool SourceIsFile, void* Dest, uint32_t DestLeft,
                    bool DestIsFile, uint32_t& Adler) {
  TDecompressIO io{Source, Dest, SourceLeft, DestLeft, SourceIsFile, DestIsFile};
  return DecompressWith(io, Adler);
}

bool DecompressWith(TDecompressIO& IO, uint32_t& Adler) { return InflateStream(ReadFromSource, WriteToDest, &IO, Adler); }
