// zlib's crc32 for the stub's link, in place of the archive's (see crc32.h): defined here, the
// archive's member with its tables is never taken. Linked into the stub alone.
#include "stub_runtime/crc32.h"
#include "zlib.h"

extern "C" uLong crc32(uLong crc, const Bytef* buf, uInt len) {
  // zlib answers 0 for a nil buffer, whatever crc says.
  if (buf == nullptr) return 0;
  return Crc32Update(static_cast<uint32_t>(crc), buf, len);
}
