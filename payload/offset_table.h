// Portable: no platform calls.
//
// The loader's first checks: the offset table that closes the distribution file, the file's
// size, and the setup-data identifier at Offset0. The layout itself is in payload/format.h.
#pragma once

#include "runtime/file_channel.h"
#include "payload/format.h"
#include "payload/pe_image.h"

// Where the distribution file ends within the loader's own file. That is the file's end,
// unless the file is a PE image whose certificate table closes it: a signing tool appended the
// table behind the distribution file, after 0 to 7 zero bytes that bring it to an 8-byte
// boundary. The distribution file then ends where the one offset table stands whose TotalSize
// says so, with only zero bytes between it and the certificate table. Bytes behind a
// certificate table, a table that does not end the file, or one that points beyond it leave
// the file's end as the distribution file's end.
struct TDistributionEnd {
  uint32_t FileSize = 0;  // the size the rule was applied to
  TCertificateDirectory Certificates;
  bool Signed = false;  // the certificate table closes the file
  bool Found = true;    // false when signed, and no offset table ends where the rule allows
  uint32_t End = 0;     // where the offset table ends, and what TotalSize must say; when not
                        // found, the certificate table's offset

  // The zero bytes between the distribution file and the certificate table.
  uint32_t Padding() const { return Signed ? Certificates.Offset - End : 0; }
};
// A read the file cannot satisfy raises the file-access error.
TDistributionEnd FindDistributionEnd(const TImageBytes& Image);

// Reads the table that ends the distribution file (see TDistributionEnd) into Table. False
// when there is none, when its identifier is not OffsetTableID, or when TotalSize is not the
// distribution file's size, the file's size being asked again; a read the file cannot satisfy
// raises the file-access error.
bool ReadOffsetTable(TFileChannel& F, TOffsetTable& Table);

// Reads the 8 bytes at Offset0. False when they are not SetupDataID; F then stands on the
// first data block when they are.
bool CheckSetupDataID(TFileChannel& F, const TOffsetTable& Table);
