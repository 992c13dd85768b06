// A deterministic stand-in for a setup program: machine code, text, string tables and data
// tables in the proportions of a real program, so that deflate at level 9 finds what it finds
// in one (about 3x). The same size always gives the same bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>

namespace bench {

// Calls Sink with consecutive pieces that add up to exactly Size bytes.
void GenerateCorpus(uint64_t Size, const std::function<void(const uint8_t*, size_t)>& Sink);

}  // namespace bench
