// Contents, streams and outcome texts shared by the inflater and payload suites.
#pragma once

#include <cstdint>
#include <cstring>
#include <exception>
#include <functional>
#include <stdexcept>
#include <string>

#include "inflate/zlib_errors.h"
#include "loader/fault_text.h"
#include "runtime/exceptions.h"
#include "writer/dist_writer.h"
#include "zlib.h"

namespace fixtures {

using writer::TBytes;

// Deterministic words and line breaks: compresses well, like the text of a program.
inline TBytes TextContent(size_t n, uint32_t seed = 1) {
  static const char* const words[] = {"install", "setup",  "file",   "the", "of",    "program", "a",
                                      "folder",  "Windows", "copy",  "to",  "data",  "version", "and"};
  TBytes out;
  uint32_t x = seed * 2654435761u + 1;
  while (out.size() < n) {
    x = x * 1103515245u + 12345u;
    const char* w = words[(x >> 16) % (sizeof words / sizeof *words)];
    out.insert(out.end(), w, w + std::strlen(w));
    out.push_back(((x >> 8) & 15) == 0 ? '\n' : ' ');
  }
  out.resize(n);
  return out;
}

// Bytes that deflate cannot shrink.
inline TBytes NoiseContent(size_t n, uint32_t seed = 7) {
  TBytes out(n);
  uint64_t x = seed | 1;
  for (uint8_t& b : out) {
    x ^= x << 13, x ^= x >> 7, x ^= x << 17;
    b = static_cast<uint8_t>(x >> 24);
  }
  return out;
}

// A short pattern over and over: a few hundred bytes of stream for a large content.
inline TBytes RepeatContent(size_t n) {
  TBytes out(n);
  for (size_t i = 0; i < n; ++i) out[i] = static_cast<uint8_t>("patterns"[i % 7]);
  return out;
}

// A stream whose header asks for a preset dictionary.
inline TBytes DictionaryStream(const TBytes& content, const std::string& dictionary) {
  return writer::ZlibCompress(content, 9, dictionary);
}

inline TBytes Concat(TBytes a, const TBytes& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// What a call ended with, as "Class|message" for an exception, the message being its fault in
// the system's own words; the call's own text otherwise.
inline std::string Outcome(const std::function<std::string()>& call) {
  auto words = [](const Exception& e) { return std::string(FaultMessage(e.Fault()).view()); };
  try {
    return call();
  } catch (const EZlibDataError& e) {
    // zlib's own result, where it is not plain corrupt data: the stream's end lies beyond its
    // stated size, or it asks for a preset dictionary.
    const std::string code = e.Code() != Z_DATA_ERROR ? "(" + std::to_string(e.Code()) + ")" : "";
    return "EZlibDataError" + code + "|" + words(e);
  } catch (const EZlibInternalError& e) {
    return "EZlibInternalError|" + words(e);
  } catch (const EOutOfMemory& e) {
    return "EOutOfMemory|" + words(e);
  } catch (const EInOutError& e) {
    return "EInOutError|" + words(e);
  } catch (const Exception& e) {
    return "Exception|" + words(e);
  }
}

inline const std::string DataError = "EZlibDataError|zlib: Compressed data is corrupted";
inline std::string InternalError(int code) {
  return "EZlibInternalError|zlib: Internal error. Code " + std::to_string(code);
}
// Corrupt data, as zlib found it: a stream whose end lies beyond its stated size (the source
// ended first), and one that asks for a preset dictionary.
inline const std::string CutShort = "EZlibDataError(-5)|zlib: Compressed data is corrupted";
inline const std::string NeedsDictionary = "EZlibDataError(2)|zlib: Compressed data is corrupted";
inline const std::string OutOfMemory = "EOutOfMemory|Out of memory";

}  // namespace fixtures
