// Portable: no platform calls. The default memory services and the current host.
#include "host/host.h"

#include <cassert>
#include <cstdlib>

namespace {
THost* Current = nullptr;
}

void* THost::AllocHeap(size_t size) { return std::malloc(size); }
void THost::FreeHeap(void* p) { std::free(p); }
void* THost::AllocGlobal(size_t size) { return std::malloc(size); }
void THost::FreeGlobal(void* p) { std::free(p); }

THost& Host() {
  assert(Current != nullptr && "no host installed");
  return *Current;
}

THostScope::THostScope(THost& host) : Previous(Current) { Current = &host; }
THostScope::~THostScope() { Current = Previous; }
