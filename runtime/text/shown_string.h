// Portable: no platform calls.
//
// The policies of shown_text.h for the tools, which hold their texts as std::string. The stub
// keeps to fixed buffers and never includes this.
#pragma once

#include <string>
#include <string_view>

#include "runtime/text/shown_text.h"

// Text as Policy shows it, whole.
inline std::string ShownString(TTextPolicy Policy, std::string_view Text) {
  std::string out(Text.size() * ShownGrowth(Policy), '\0');
  out.resize(PutShown(Policy, out.data(), out.size(), Text.data(), Text.size()));
  return out;
}

// A name in a message or a listing, in double quotes: printable ASCII as it is, every other
// byte as \xNN (the Diagnostic policy).
inline std::string Quoted(std::string_view Text) {
  return '"' + ShownString(TTextPolicy::Diagnostic, Text) + '"';
}

// A JSON string, quotes and all (the Json policy).
inline std::string JsonString(std::string_view Text) { return '"' + ShownString(TTextPolicy::Json, Text) + '"'; }
