// Mutates the content of a setup header's block as its six strings and its fixed part: a
// string's text with its length kept right (mostly), a length's ignored high bits, a length
// that runs past the content, the fixed part's size and its DisableStartupPrompt bit. Content
// that does not walk is mostly mended first, so that the strings behind the damage are reached.
#pragma once

#include "tests/fuzz/mutation.h"

namespace fuzz {

void MutateSetupHeader(TBytes& Content, TMutation& M);

// Content that walks: the strings found kept, the rest empty, the fixed part cut to the
// record's 38 bytes, or 38 zero bytes where the strings ran past the end.
void MendSetupHeader(TBytes& Content);

}  // namespace fuzz
