// Fuzz target: any bytes as a distribution file, run through the whole main sequence on the
// scripted host. Nothing may crash, leak, read or write out of bounds, leave a file open or a
// temporary file behind.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "host/fake/fake_host.h"
#include "loader/main_sequence.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  TFakeHost host;
  THostScope scope(host);
  host.Files[host.OwnPath].assign(data, data + size);
  host.Tail = "/SP-";
  host.DiskCapacity = 1 << 20;  // a hostile UncompressedSizeEXE must not exhaust the machine
  RunMainSequence();
  if (host.OpenHandles() != 0 || host.Files.count(host.TempName) != 0 || host.LiveHeapBlocks != 0 ||
      host.LiveGlobalBlocks != 0)
    std::abort();
  return 0;
}
