// Portable: no platform calls.
#include "loader/crt_args.h"

#include <cstddef>
#include <string_view>

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

}  // namespace

const char* ScanCrtArgument(const char* P, TShortString& Arg) {
  while (IsBlank(*P)) ++P;
  if (*P == '\0') return nullptr;
  // Room for every byte of a short string's text; an argument holds no more than its text.
  char taken[CTextBufferSize];
  size_t n = 0;
  auto take = [&](char c) {
    if (n < sizeof taken) taken[n++] = c;
  };
  // The quotes met since quoting last started or stopped: odd while a quoted run is open.
  int quotes = 0;
  while (*P != '\0' && !(IsBlank(*P) && quotes == 0)) {
    if (*P == '\\') {
      size_t backslashes = 0;
      while (P[backslashes] == '\\') ++backslashes;
      if (P[backslashes] != '"') {
        for (size_t i = 0; i < backslashes; ++i) take('\\');
        P += backslashes;
        continue;
      }
      for (size_t i = 0; i < backslashes / 2; ++i) take('\\');
      P += backslashes;
      if (backslashes % 2 == 1) {
        take('"');
        ++P;
        continue;
      }
    }
    if (*P == '"') {
      ++P;
      ++quotes;
      // A run of quotes: every third is taken as it is, and the count starts again.
      while (*P == '"') {
        ++P;
        if (++quotes == 3) {
          take('"');
          quotes = 0;
        }
      }
      if (quotes == 2) quotes = 0;
      continue;
    }
    take(*P++);
  }
  Arg = TShortString(std::string_view(taken, n));
  return P;
}
