#include "tools/common/file_data_reader.h"

#include <cassert>
#include <cstring>
#include <vector>

#include "inflate/zlib_errors.h"
#include "inflate/zmem_hooks.h"
#include "zlib.h"

namespace {

constexpr uint32_t InputChunk = 64 * 1024;

}  // namespace

struct TFileDataReader::TState {
  TState(TFileChannel& f, uint32_t at, uint32_t size) : F(f), Next(at), Size(size), Left(size), In(InputChunk) {
    std::memset(&Stream, 0, sizeof Stream);
    const int code = CheckZMemError(inflateInit(&Stream));
    if (code != Z_OK) throw EZlibInternalError(code);
  }
  ~TState() { inflateEnd(&Stream); }
  TState(const TState&) = delete;
  TState& operator=(const TState&) = delete;

  // Inflates into Out, Count bytes at most; the number it gave, fewer only at the stream's end.
  uint32_t Inflate(uint8_t* Out, uint32_t Count) {
    Stream.next_out = Out;
    Stream.avail_out = Count;
    while (Stream.avail_out > 0 && !Ended) {
      if (Stream.avail_in == 0 && Left > 0) {
        const uint32_t n = Left < InputChunk ? Left : InputChunk;
        SeekTo(F, Next);
        ReadExact(F, In.data(), n);
        Next += n;
        Left -= n;
        Stream.next_in = In.data();
        Stream.avail_in = n;
      }
      const int code = CheckZMemError(inflate(&Stream, Z_NO_FLUSH));
      switch (code) {
        case Z_OK:
          break;
        case Z_STREAM_END:
          Ended = true;
          break;
        case Z_BUF_ERROR:
          // No progress was possible: every byte up to StreamSize is in, and the stream wants more.
          if (Stream.avail_in == 0 && Left == 0) RaiseZlibDataError();
          throw EZlibInternalError(code);
        case Z_DATA_ERROR:
        case Z_NEED_DICT:  // a stream distpack writes never asks for one
          RaiseZlibDataError();
        default:
          throw EZlibInternalError(code);
      }
    }
    return Count - Stream.avail_out;
  }

  TFileChannel& F;
  uint32_t Next;  // where in F the stream's next unread byte lies
  uint32_t Size, Left;
  std::vector<uint8_t> In;
  z_stream Stream;
  bool Ended = false;
};

TFileDataReader::TFileDataReader(TFileChannel& F, uint32_t At, uint32_t StreamSize)
    : State(std::make_unique<TState>(F, At, StreamSize)) {}

TFileDataReader::~TFileDataReader() = default;

void TFileDataReader::Read(uint8_t* Buffer, uint32_t Count) {
  if (State->Inflate(Buffer, Count) != Count) RaiseZlibDataError();
}

void TFileDataReader::Finish() {
  // One byte more is asked for: a sound stream ends instead of giving it.
  uint8_t more;
  if (State->Inflate(&more, 1) != 0 || !State->Ended) RaiseZlibDataError();
  // zlib has checked the trailer against everything it gave; the stream must also take the
  // whole of StreamSize, with nothing behind its end.
  if (State->Left != 0 || State->Stream.avail_in != 0) RaiseZlibDataError();
  assert(State->Size == State->Stream.total_in);
}

uint32_t TFileDataReader::StreamRead() const {
  return State->Size - State->Left - State->Stream.avail_in;
}
