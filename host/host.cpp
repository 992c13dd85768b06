// Portable: no platform calls. The default memory services, the default progress display (none)
// and the current host.
#include "host/host.h"

#include <cassert>
#include <cstdlib>

namespace {
THost* Current = nullptr;
}

void* THost::AllocHeap(size_t Size) { return std::malloc(Size); }
void THost::FreeHeap(void* P) { std::free(P); }
void* THost::AllocGlobal(size_t Size) { return std::malloc(Size); }
void THost::FreeGlobal(void* P) { std::free(P); }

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
