#include "writer/zlib_stream.h"

#include <cstring>
#include <stdexcept>

#include "zlib.h"

namespace writer {

void TAdler32::Update(const uint8_t* data, size_t size) {
  uLong a = Sum;
  while (size > 0) {
    uInt n = size > (1u << 30) ? (1u << 30) : static_cast<uInt>(size);
    a = adler32(a, data, n);
    data += n;
    size -= n;
  }
  Sum = static_cast<uint32_t>(a);
}

struct TDeflater::TState {
  z_stream Stream;
  uint8_t Out[64 * 1024];
};

TDeflater::TDeflater(int level, TSink sink) : State(new TState), Sink(std::move(sink)) {
  std::memset(&State->Stream, 0, sizeof State->Stream);
  if (level < 0 || level > 9 || deflateInit(&State->Stream, level) != Z_OK) {
    delete State;
    throw std::runtime_error("cannot start a zlib stream at level " + std::to_string(level));
  }
}

TDeflater::~TDeflater() {
  deflateEnd(&State->Stream);
  delete State;
}

void TDeflater::Pump(int flush) {
  z_stream& s = State->Stream;
  for (;;) {
    s.next_out = State->Out;
    s.avail_out = sizeof State->Out;
    int rc = deflate(&s, flush);
    if (rc == Z_STREAM_ERROR) throw std::runtime_error("zlib's deflate failed");
    size_t produced = sizeof State->Out - s.avail_out;
    if (produced > 0) {
      Out += produced;
      Sink(State->Out, produced);
    }
    if (flush == Z_FINISH) {
      if (rc == Z_STREAM_END) return;
    } else if (s.avail_in == 0 && s.avail_out != 0) {
      return;
    }
  }
}

void TDeflater::Write(const uint8_t* data, size_t size) {
  if (Finished) throw std::logic_error("write behind the end of a zlib stream");
  z_stream& s = State->Stream;
  while (size > 0) {
    uInt n = size > (1u << 30) ? (1u << 30) : static_cast<uInt>(size);
    s.next_in = const_cast<Bytef*>(data);
    s.avail_in = n;
    Pump(Z_NO_FLUSH);
    In += n;
    data += n;
    size -= n;
  }
}

void TDeflater::Finish() {
  if (Finished) return;
  State->Stream.next_in = nullptr;
  State->Stream.avail_in = 0;
  Pump(Z_FINISH);
  Finished = true;
}

}  // namespace writer
