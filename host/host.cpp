// Portable: no platform calls. The default progress display (none) and the current host.
#include "host/host.h"

#include <cassert>

namespace {
THost* Current = nullptr;
}

bool THost::HandOverFile(const TFileChannel&, const char*) { return false; }
uint64_t THost::MonotonicMs() { return 0; }
bool THost::ShowProgress(const char*, unsigned) noexcept { return false; }
void THost::UpdateProgress(unsigned) noexcept {}
void THost::CloseProgress() noexcept {}

THost& Host() {
  assert(Current != nullptr && "no host installed");
  return *Current;
}

THostScope::THostScope(THost& Installed) : Previous(Current) { Current = &Installed; }
THostScope::~THostScope() { Current = Previous; }
