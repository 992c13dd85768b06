// Portable: no platform calls.
//
// Reading a data block (its layout is in payload/format.h): one reader for the loader, the
// setup program's tools and distpack inspect. ReadDataBlock raises on the first fault;
// CheckDataBlock is the same reading with the fault returned, for a caller that reports more.
#pragma once

#include <cstdint>

#include "runtime/file_channel.h"
#include "payload/format.h"

// A block's header as read, with what its HeaderAdler should be.
struct TBlockHeaderFound {
  TDataBlockHeader Header;
  uint32_t ComputedHeaderAdler = 0;
  bool Sound() const { return Header.HeaderAdler == ComputedHeaderAdler; }
};

// Reads the header at F's position as the block reader does: HeaderAdler, then the 12 bytes
// it covers. Raises what ReadExact raises; F stands behind the header afterwards.
TBlockHeaderFound ReadDataBlockHeader(TFileChannel& F);

// The check of a caller that learns the content's size from the header before it reads the
// content: reads the header and raises EZlibDataError when its HeaderAdler does not match. F
// stands behind the header afterwards; ReadDataBlockBehindHeader reads on from there.
TBlockHeaderFound PrecheckDataBlockHeader(TFileChannel& F);

// The first test a block fails, in the order the reader makes them.
enum class TBlockFault {
  None,
  SizeMismatch,     // UncompressedSize is not the size the caller expects
  HeaderAdler,      // HeaderAdler does not match the fields
  ContentTooLong,   // the stream inflates to more than the expected size
  DataAdler,        // the content's Adler-32 is not DataAdler
};

struct TDataBlockCheck {
  TBlockFault Fault = TBlockFault::None;
  uint32_t ContentSize = 0;        // bytes placed at Buf (fewer than Size for a short stream)
  uint32_t ComputedDataAdler = 0;  // of those bytes, once the content was read
};

// Reads the block at F's position into Buf (Size bytes) and tests it as ReadDataBlock does,
// returning the first fault instead of raising it; passes on what the inflater and ReadExact
// raise. Allocates nothing. After a fault Buf may hold part of the content and F stands
// wherever the failing step left it.
TDataBlockCheck CheckDataBlock(TFileChannel& F, void* Buf, uint16_t Size);
// CheckDataBlock for a block whose header Found was read from F already, F standing behind it:
// the same tests in the same order.
TDataBlockCheck CheckDataBlockBehindHeader(TFileChannel& F, const TBlockHeaderFound& Found, void* Buf, uint16_t Size);

// Reads the block at F's position into Buf (Size bytes) and verifies it completely. Raises
// EZlibDataError "zlib: Compressed data is corrupted" for every inconsistency, and passes on
// what the inflater and ReadExact raise. Allocates nothing. After a failure Buf may hold part
// of the content and F stands wherever the failing step left it.
void ReadDataBlock(TFileChannel& F, void* Buf, uint16_t Size);
// ReadDataBlock for a block whose header Found was read from F already, F standing behind it:
// the same tests in the same order, the same outcomes, the same position afterwards.
void ReadDataBlockBehindHeader(TFileChannel& F, const TBlockHeaderFound& Found, void* Buf, uint16_t Size);
