// The main sequence over a distribution file on the scripted host, asked only whether it
// started the setup program: the check that a file some other reader calls sound is one the
// loader accepts.
#pragma once

#include "host/fake/fake_host.h"
#include "loader/main_sequence.h"
#include "tests/fuzz/fuzz_support.h"

namespace fuzz {

inline bool LoaderStarts(const uint8_t* Data, size_t Size) {
  TFakeHost host;
  THostScope scope(host);
  host.Files[host.OwnPath].assign(Data, Data + Size);
  host.Tail = "/SP-";
  host.DiskCapacity = 1 << 20;
  bool started = false;
  host.OnStart = [&](const auto&...) { started = true; };
  RunMainSequence();
  host.OnStart = nullptr;
  return started;
}

}  // namespace fuzz
