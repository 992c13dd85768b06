// Streaming halves of the writer: a running Adler-32 and a deflater that turns input handed to
// it piece by piece into one zlib stream, so that a large setup program never has to be held
// in memory whole. Not part of the stub.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>

namespace writer {

class TAdler32 {
 public:
  void Update(const uint8_t* data, size_t size);
  uint32_t Value() const { return Sum; }

 private:
  uint32_t Sum = 1;
};

// Receives the compressed bytes as they come; may throw to stop the stream.
using TSink = std::function<void(const uint8_t* data, size_t size)>;

// One zlib stream (RFC 1950 framing, 32 KB window) at a level from 0 to 9. The output depends
// only on the bytes and the level, never on how the input is cut into pieces.
class TDeflater {
 public:
  TDeflater(int level, TSink sink);  // throws std::runtime_error for a bad level
  ~TDeflater();
  TDeflater(const TDeflater&) = delete;
  TDeflater& operator=(const TDeflater&) = delete;

  void Write(const uint8_t* data, size_t size);
  // Ends the stream; nothing may be written afterwards.
  void Finish();

  uint64_t BytesIn() const { return In; }
  uint64_t BytesOut() const { return Out; }

 private:
  void Pump(int flush);

  struct TState;
  TState* State;
  TSink Sink;
  uint64_t In = 0, Out = 0;
  bool Finished = false;
};

}  // namespace writer
