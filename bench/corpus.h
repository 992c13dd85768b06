// The benchmark's setup programs: real binaries and text from this machine, in a fixed order,
// so that deflate at level 9 finds in them what it finds in a real program's files (3.2 to
// 3.5x here). The same installed files always give the same bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace bench {

// Where the corpus comes from: the regular files under Roots (links are not followed), as two
// lists: programs and libraries (ELF), and text (no NUL and at least 95% printable in the
// first 4 KiB). Each list is in the order of the FNV-1a hash of the paths, which mixes the
// folders and packages. Other files are left out.
struct TCorpusSources {
  std::vector<std::string> Binaries, Texts;
};
TCorpusSources FindCorpusSources(const std::vector<std::string>& Roots);

// Calls Sink with consecutive pieces that add up to exactly Size bytes: pieces of up to 1 MiB
// taken in turn from the two lists, binaries while they are below 60% of what was given so
// far, text otherwise; each file whole, across as many pieces as it takes. A list that runs out
// starts again. Used is told every file as it is begun.
void ConcatenateCorpus(const TCorpusSources& Sources, uint64_t Size,
                       const std::function<void(const uint8_t*, size_t)>& Sink,
                       const std::function<void(const std::string&)>& Used);

}  // namespace bench
