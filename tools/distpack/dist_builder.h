// `distpack build`: writes a distribution file as the loader expects it: the stub, the
// file-data area directly behind it (a packed tree's files as one zlib stream), the setup
// program as one zlib stream, SetupDataID and the data blocks (the setup header first, then the
// manifest when a tree is packed), and the offset table, with no gaps and every field and
// checksum filled.
#pragma once

#include <functional>
#include <stdexcept>
#include <string>

#include "tools/distpack/build_options.h"

namespace distpack {

// What distpack will not build, or an input it cannot read; the message names the limit and
// the input.
class ERefused : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Writes OUT through a temporary file beside it and renames that into place at the end, so
// that OUT is never partial; OUT becomes executable. Every input is opened once and checked
// before anything is written, OUT among them: OUT may be none of them. The same options and
// inputs always give the same bytes. Throws ERefused; the temporary file is gone then and OUT
// is as it was.
//
// AfterScanForTesting, when given, is called once everything has been checked and before the
// output is made: a test's seam for changing the tree between its scan and its copy.
void BuildDistributionFile(const TBuildOptions& Options, const std::function<void()>& AfterScanForTesting = nullptr);

}  // namespace distpack
