// Portable: no platform calls.
//
// The characters that steer how a text is shown instead of being shown: a terminal takes them
// for commands (rewrite the line, clear the screen, set the title), and a dialog lays the text
// out by them (a line break, a run turned right to left, an invisible character between two
// letters). They are the general categories of the Unicode data that say so: Cc, the controls
// (C0, DEL, C1); Cf, the format characters (among them the bidirectional marks, embeddings,
// overrides and isolates, the zero-width space, joiners and no-break space, the soft hyphen,
// the invisible operators and the tag characters); Zl and Zp, the line and paragraph
// separators. steering_ranges.inc holds them, made by make_steering_ranges.sh from Debian's
// unicode-data; run it again for a newer Unicode.
#pragma once

#include <cstdint>

bool SteersText(uint32_t CodePoint);
