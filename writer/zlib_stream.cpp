#include "writer/zlib_stream.h"

#include <cstring>
#include <stdexcept>

#include "zlib.h"

namespace writer {

struct TDeflater::TState {
  z_stream Stream;
  uint8_t Out[64 * 1024];
};

TDeflater::TDeflater(int Level, TSink ToSink, const std::string& Dictionary)
    : State(new TState), Sink(std::move(ToSink)) {
  std::memset(&State->Stream, 0, sizeof State->Stream);
  if (Level < 0 || Level > 9 || deflateInit(&State->Stream, Level) != Z_OK) {
    delete State;
    throw std::runtime_error("cannot start a zlib stream at level " + std::to_string(Level));
  }
  if (!Dictionary.empty() && deflateSetDictionary(&State->Stream, reinterpret_cast<const Bytef*>(Dictionary.data()),
                                                  static_cast<uInt>(Dictionary.size())) != Z_OK) {
    deflateEnd(&State->Stream);
    delete State;
    throw std::runtime_error("cannot give a zlib stream its preset dictionary");
  }
}

TDeflater::~TDeflater() {
  deflateEnd(&State->Stream);
  delete State;
}

void TDeflater::Pump(int Flush) {
  z_stream& s = State->Stream;
  for (;;) {
    s.next_out = State->Out;
    s.avail_out = sizeof State->Out;
    int rc = deflate(&s, Flush);
    if (rc == Z_STREAM_ERROR) throw std::runtime_error("zlib's deflate failed");
    size_t produced = sizeof State->Out - s.avail_out;
    if (produced > 0) {
      Out += produced;
      Sink(State->Out, produced);
    }
    if (Flush == Z_FINISH) {
      if (rc == Z_STREAM_END) return;
    } else if (s.avail_in == 0 && s.avail_out != 0) {
      return;
    }
  }
}

void TDeflater::Write(const uint8_t* Data, size_t Size) {
  if (Finished) throw std::logic_error("write behind the end of a zlib stream");
  z_stream& s = State->Stream;
  // zlib counts its input in uInt: a larger piece goes in parts.
  while (Size > 0) {
    uInt n = Size > (1u << 30) ? (1u << 30) : static_cast<uInt>(Size);
    s.next_in = const_cast<Bytef*>(Data);
    s.avail_in = n;
    Pump(Z_NO_FLUSH);
    In += n;
    Data += n;
    Size -= n;
  }
}

void TDeflater::Finish() {
  if (Finished) return;
  State->Stream.next_in = nullptr;
  State->Stream.avail_in = 0;
  Pump(Z_FINISH);
  Finished = true;
}

TBytes ZlibCompress(const TBytes& Data, int Level, const std::string& Dictionary) {
  TBytes out;
  TDeflater deflater(Level, [&](const uint8_t* p, size_t n) { out.insert(out.end(), p, p + n); }, Dictionary);
  deflater.Write(Data.data(), Data.size());
  deflater.Finish();
  return out;
}

}  // namespace writer
