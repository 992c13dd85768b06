// A one-line progress display on standard error, for long steps on a terminal only.
#pragma once

#include <cstdint>
#include <string>

namespace distpack {

class TProgress {
 public:
  // Shows nothing unless Enabled and Total is at least MinTotal bytes.
  TProgress(bool Enabled, std::string Label, uint64_t Total);
  ~TProgress();  // clears the line
  TProgress(const TProgress&) = delete;
  TProgress& operator=(const TProgress&) = delete;

  void Advance(uint64_t Bytes);

  static constexpr uint64_t MinTotal = 4u << 20;

 private:
  bool Shown;
  std::string Label;
  uint64_t Total, Done = 0;
  int LastPercent = -1;
};

}  // namespace distpack
