// Reading the data blocks behind the setup header with the loader's own block reader.
#pragma once

#include <cstdint>
#include <vector>

#include "runtime/file_channel.h"

// Reads the block at F's position, whose content size the caller does not know beforehand:
// checks the header's own checksum first, then lets ReadDataBlock read and verify the whole
// block, and leaves F behind it. Raises what ReadDataBlock raises (EZlibDataError for every
// inconsistency); never allocates more than the 65,535 bytes a block may hold.
std::vector<uint8_t> ReadNextBlock(TFileChannel& F);
