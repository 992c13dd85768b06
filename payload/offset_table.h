// Portable: no platform calls.
//
// The loader's first checks: the offset table that closes the file, the file's size, and the
// setup-data identifier at Offset0. The layout itself is in payload/format.h.
#pragma once

#include "host/file_services.h"
#include "payload/format.h"

// Reads the table from the last 40 bytes of F into Table. False when its identifier is not
// OffsetTableID or the file's current size is not TotalSize; a read the file cannot satisfy
// raises the file-access error.
bool ReadOffsetTable(TFileChannel& F, TOffsetTable& Table);

// Reads the 8 bytes at Offset0. False when they are not SetupDataID; F then stands on the
// first data block when they are.
bool CheckSetupDataID(TFileChannel& F, const TOffsetTable& Table);
