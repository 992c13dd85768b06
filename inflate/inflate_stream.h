// Portable: no platform calls.
//
// The stream inflater: one zlib stream from a read callback to a write callback, one buffer
// at a time, with the Adler-32 of everything written.
#pragma once

#include <cstdint>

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

// One call's source and destination. Source and Dest are a TFileChannel* when the matching
// flag is set, else a memory address that advances as bytes pass.
struct TDecompressIO {
  void* Source;
  void* Dest;
  uint32_t SourceLeft;
  uint32_t DestLeft;  // NoDestLimit: no limit, never changes
  bool SourceIsFile;
  bool DestIsFile;
};

constexpr uint32_t NoDestLimit = 0xFFFFFFFF;

uint16_t ReadFromSource(void* Buf, uint16_t Count, void* Data);
uint16_t WriteToDest(const void* Buf, uint16_t Count, void* Data);

// InflateStream over a TDecompressIO built from the first six arguments, with the same
// contract. Files are opened and positioned by the caller; a file source is left behind the
// last piece read, which is exactly behind the stream when SourceLeft is the stream's length.
bool DecompressData(void* Source, uint32_t SourceLeft, bool SourceIsFile, void* Dest, uint32_t DestLeft,
                    bool DestIsFile, uint32_t& Adler);
// DecompressData over a record the caller keeps: afterwards, whatever the outcome, its
// SourceLeft and DestLeft tell how much passed on each side.
bool DecompressWith(TDecompressIO& IO, uint32_t& Adler);
