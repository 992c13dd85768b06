// The writer's deflater: input handed to it piece by piece becomes one zlib stream, so that a
// large setup program never has to be held in memory whole. Not part of the stub.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace writer {

using TBytes = std::vector<uint8_t>;

// Receives bytes as they come; may throw to stop the writing.
using TSink = std::function<void(const uint8_t* Data, size_t Size)>;

// One zlib stream (RFC 1950 framing, 32 KB window) at a level from 0 to 9. With a dictionary
// the stream asks its reader for that preset dictionary. At a level from 1 to 9 the output
// depends only on the bytes, the level and the dictionary, never on how the input is cut
// into pieces.
class TDeflater {
 public:
  // Throws std::runtime_error for a bad level.
  TDeflater(int Level, TSink Sink, const std::string& Dictionary = "");
  ~TDeflater();
  TDeflater(const TDeflater&) = delete;
  TDeflater& operator=(const TDeflater&) = delete;

  void Write(const uint8_t* Data, size_t Size);
  // Ends the stream; nothing may be written afterwards.
  void Finish();

  uint64_t BytesIn() const { return In; }
  uint64_t BytesOut() const { return Out; }

 private:
  void Pump(int Flush);

  struct TState;
  TState* State;
  TSink Sink;
  uint64_t In = 0, Out = 0;
  bool Finished = false;
};

// Data as one zlib stream, in memory.
TBytes ZlibCompress(const TBytes& Data, int Level = 9, const std::string& Dictionary = "");

}  // namespace writer
