// Fuzz target: any bytes as the raw command tail, and as one long text for ScanParam. Scanning
// must stay inside the text and move on, every parameter must be at most 255 characters and
// never hold a quote, the count must agree with the parameters that ParamStr hands out (and
// parameter 0 be the loader's own path), SwitchPresent must find "/SP-" exactly where a
// parameter is one (a to z folded) and the C runtime's rules find it whole too, and the
// parameters, each quoted and joined by blanks, must scan back to themselves.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "host/fake/fake_host.h"
#include "host/host.h"
#include "loader/cmdline.h"
#include "loader/crt_args.h"
#include "runtime/short_string.h"

namespace {

bool IsSwitchSP(std::string_view p) {
  if (p.size() != 4 || p[0] != '/' || p[3] != '-') return false;
  return (p[1] == 'S' || p[1] == 's') && (p[2] == 'P' || p[2] == 'p');
}

std::vector<std::string> ParamsOf(TFakeHost& host, const std::string& tail) {
  host.Tail = tail;
  std::vector<std::string> params;
  const int16_t n = ParamCount();
  for (int16_t i = 1; i <= n; ++i) {
    TShortString p = ParamStr(i);
    if (p.empty() || p.view().find('"') != std::string_view::npos) std::abort();
    params.emplace_back(p.view());
  }
  if (!ParamStr(static_cast<int16_t>(n + 1)).empty() || !ParamStr(-1).empty()) std::abort();
  if (ParamStr(0).view() != host.OwnPath) std::abort();
  return params;
}

// ScanParam over a text longer than a command tail may be, so that the 4096-character
// collection area fills.
void ScanWhole(const uint8_t* data, size_t size) {
  std::string text(reinterpret_cast<const char*>(data), size);
  const char* p = text.c_str();
  const char* end = p + std::char_traits<char>::length(p);
  for (size_t scans = 0;; ++scans) {
    TShortString param;
    const char* next = ScanParam(p, param);
    if (next < p || next > end || scans > size + 1) std::abort();
    if (param.view().find('"') != std::string_view::npos) std::abort();
    if (param.empty()) return;
    p = next;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  ScanWhole(data, size);

  TFakeHost host;
  THostScope scope(host);
  // A tail is a short string of non-NUL bytes.
  std::string tail;
  for (size_t i = 0; i < size && tail.size() < TShortString::Capacity; ++i)
    if (data[i] != 0) tail.push_back(static_cast<char>(data[i]));
  const std::vector<std::string> params = ParamsOf(host, tail);

  const size_t lead = tail.find_first_not_of("\t ");
  if (GetCmdTail().view() != (lead == std::string::npos ? std::string() : tail.substr(lead))) std::abort();
  // The switch counts where the scan and the C runtime's rules (by which the setup program
  // splits the same tail) both find it whole.
  bool scanned = false, split = false;
  for (const std::string& p : params) scanned |= IsSwitchSP(p);
  char text[CTextBufferSize];
  ToCText(GetCmdTail(), text);
  TShortString arg;
  for (const char* p = text; (p = ScanCrtArgument(p, arg)) != nullptr;) split |= IsSwitchSP(arg.view());
  if (SwitchPresent("SP-") != (scanned && split)) std::abort();

  std::string joined;
  for (const std::string& p : params) joined += (joined.empty() ? "\"" : " \"") + p + "\"";
  if (joined.size() <= TShortString::Capacity && ParamsOf(host, joined) != params) std::abort();
  return 0;
}
