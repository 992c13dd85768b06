// A reference for the tests: the arguments a Win32 C runtime (CommandLineToArgvW) makes of the
// text behind a program's name, written from the rules as they are documented, one character at
// a time and with a flag for the quoted state, so that it shares nothing with the loader's own
// scanner (loader/crt_args.h) but the rules:
//   - outside a quoted part, blanks and tabs end an argument;
//   - 2n backslashes and a quote: n backslashes, and the quote opens or closes a quoted part;
//     2n+1 backslashes and a quote: n backslashes and a quote as a character; any other
//     backslash is a character;
//   - within a quoted part, two quotes in a row give one quote as a character and end it.
#pragma once

#include <string>
#include <vector>

namespace crt_reference {

inline std::vector<std::string> Arguments(const std::string& text) {
  std::vector<std::string> args;
  size_t i = 0;
  const size_t n = text.size();
  for (;;) {
    while (i < n && (text[i] == ' ' || text[i] == '\t')) ++i;
    if (i >= n) return args;
    std::string arg;
    bool quoted = false;
    while (i < n && (quoted || (text[i] != ' ' && text[i] != '\t'))) {
      if (text[i] == '\\') {
        size_t run = 0;
        while (i + run < n && text[i + run] == '\\') ++run;
        const bool beforeQuote = i + run < n && text[i + run] == '"';
        arg.append(beforeQuote ? run / 2 : run, '\\');
        i += run;
        if (beforeQuote && run % 2 == 1) {
          arg += '"';
          ++i;
        }
        continue;
      }
      if (text[i] == '"') {
        if (quoted && i + 1 < n && text[i + 1] == '"') {
          arg += '"';
          quoted = false;
          i += 2;
        } else {
          quoted = !quoted;
          ++i;
        }
        continue;
      }
      arg += text[i++];
    }
    args.push_back(arg);
  }
}

}  // namespace crt_reference
