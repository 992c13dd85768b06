// Portable: no platform calls.
//
// The stream inflater: one zlib stream from a read callback to a write callback, one buffer
// at a time, with the Adler-32 of everything written.
#pragma once

#include <cstdint>

#include "runtime/file_channel.h"
#include "runtime/write_sink.h"

constexpr uint16_t InflateBufferSize = 32000;

// Places at most Count bytes at Buf and returns their number; 0 means the source has ended.
using TInflateReadFunc = uint16_t (*)(void* Buf, uint16_t Count, void* Data);
// Takes Count (1 to InflateBufferSize) bytes from Buf and returns how many it took; fewer than
// Count means the destination is full.
using TInflateWriteFunc = uint16_t (*)(const void* Buf, uint16_t Count, void* Data);

// True: the stream ended and every byte was written; Adler holds the Adler-32 of the output.
// False: a write took fewer bytes than offered; Adler is not written.
// Raises EZlibDataError, EZlibInternalError, EOutOfMemory, or what the callbacks raise; Adler
// is then unchanged. Every block zlib obtained has been given back on every way out.
bool InflateStream(TInflateReadFunc ReadProc, TInflateWriteFunc WriteProc, void* Data, uint32_t& Adler);

constexpr uint32_t NoDestLimit = 0xFFFFFFFF;

// Where the compressed bytes come from: a file channel at its position, or memory; at most Left
// bytes, which shrinks as they are taken.
struct TDecompressSource {
  TFileChannel* File = nullptr;
  const uint8_t* Memory = nullptr;  // when File is null; advances as bytes are taken
  uint32_t Left = 0;

  static TDecompressSource FromFile(TFileChannel& F, uint32_t Limit) { return {&F, nullptr, Limit}; }
  static TDecompressSource FromMemory(const void* P, uint32_t Limit) {
    return {nullptr, static_cast<const uint8_t*>(P), Limit};
  }
};

// Where the decompressed bytes go: a file through a write sink, or memory; at most Left bytes
// (NoDestLimit: no limit, and Left never changes).
struct TDecompressDest {
  TWriteSink* File = nullptr;
  uint8_t* Memory = nullptr;  // when File is null; advances as bytes are placed
  uint32_t Left = NoDestLimit;

  static TDecompressDest IntoFile(TWriteSink& Sink, uint32_t Limit) { return {&Sink, nullptr, Limit}; }
  static TDecompressDest IntoMemory(void* P, uint32_t Limit) { return {nullptr, static_cast<uint8_t*>(P), Limit}; }
};

// One call's source and destination, the data both callbacks get.
struct TDecompressIO {
  TDecompressSource& Source;
  TDecompressDest& Dest;
};

uint16_t ReadFromSource(void* Buf, uint16_t Count, void* Data);
uint16_t WriteToDest(const void* Buf, uint16_t Count, void* Data);

// InflateStream from Source to Dest, with the same contract. Files are opened and positioned by
// the caller; a file source is left behind the last piece read, which is exactly behind the
// stream when Source.Left is the stream's length. Afterwards, whatever the outcome, the two
// Left tell how much passed on each side; what a file's sink still carries is the caller's to
// flush.
bool DecompressData(TDecompressSource& Source, TDecompressDest& Dest, uint32_t& Adler);
