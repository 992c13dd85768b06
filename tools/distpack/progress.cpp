#include "tools/distpack/progress.h"

#include <cstdio>

namespace distpack {

TProgress::TProgress(bool enabled, std::string label, uint64_t total)
    : Shown(enabled && total >= MinTotal), Label(std::move(label)), Total(total) {}

TProgress::~TProgress() {
  if (Shown && LastPercent >= 0) std::fprintf(stderr, "\r\033[K");
}

void TProgress::Advance(uint64_t Bytes) {
  if (!Shown) return;
  Done += Bytes;
  const int percent = static_cast<int>(Done >= Total ? 100 : Done * 100 / Total);
  if (percent == LastPercent) return;
  LastPercent = percent;
  std::fprintf(stderr, "\rdistpack: %s %3d%% (%llu of %llu MiB)", Label.c_str(), percent,
               static_cast<unsigned long long>(Done >> 20), static_cast<unsigned long long>(Total >> 20));
  std::fflush(stderr);
}

}  // namespace distpack
