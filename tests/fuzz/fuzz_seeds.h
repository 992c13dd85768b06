// The seed corpora: small inputs that each reach a different part of a parser, written by the
// fixture writer so that they can be made again (make-fuzz-seeds; see README.md).
#pragma once

#include <string>
#include <vector>

#include "tests/fuzz/fuzz_support.h"

namespace fuzz {

struct TSeed {
  std::string Name;
  TBytes Data;
};

// Sound distribution files: a bare one, one with a manifest of packed files, a stored header
// with every string and the prompt bit, the regions in another order, a setup program larger
// than one inflater buffer, a data block behind the manifest, a header with a short fixed part.
std::vector<TSeed> DistributionSeeds();
// A distribution file with the host scripted by its stub's first bytes as distribution_fuzz
// reads them: a prompt answered, declined, unanswered, short transfers, a failing read, a quote
// in the loader's path, a long command tail.
std::vector<TSeed> ScriptedDistributionSeeds();
// DistributionSeeds behind a stand-in stub that carries the stub's mark (an ELF image for this
// processor), so that inspect can find them sound.
std::vector<TSeed> InspectSeeds();
// Contents of a setup header's block.
std::vector<TSeed> SetupHeaderSeeds();
// Command tails.
std::vector<TSeed> CmdlineSeeds();
// Manifests, framed as manifest_fuzz reads them.
std::vector<TSeed> ManifestSeeds();
// Icon files: bitmaps of each depth and PNG images.
std::vector<TSeed> IconSeeds();
// Windows images whose resource section distpack rebuilds: with and without base relocations,
// the stand-in stub with the mark, a tree with named types and several languages.
std::vector<TSeed> ResourceSeeds();

}  // namespace fuzz
