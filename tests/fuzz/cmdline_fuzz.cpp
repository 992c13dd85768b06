// Fuzz target: any bytes as the raw command tail. Scanning must stay inside the text, every
// parameter must be at most 255 characters, never hold a quote, and the count must agree with
// the parameters that ParamStrEx hands out.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "host/cmdline.h"
#include "host/fake/fake_host.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  TFakeHost host;
  THostScope scope(host);
  // A tail is a short string of non-NUL bytes.
  for (size_t i = 0; i < size && host.Tail.size() < 255; ++i)
    if (data[i] != 0) host.Tail.push_back(static_cast<char>(data[i]));
  int16_t n = ParamCountEx();
  for (int16_t i = 1; i <= n; ++i) {
    TShortString p = ParamStrEx(i);
    if (p.empty() || p.view().find('"') != std::string_view::npos) std::abort();
  }
  if (!ParamStrEx(static_cast<int16_t>(n + 1)).empty()) std::abort();
  SwitchPresent("SP-");
  return 0;
}
