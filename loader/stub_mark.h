// Portable: no platform calls.
//
// The mark that tells distpack a stub is one of ours (payload/stub_mark.h): a note naming the
// loader and its version, in a section of its own (loader/stub_mark.cpp).
#pragma once

// Reads the mark, so that no linker leaves it out of a program built on the main sequence
// (unused sections are dropped by --gc-sections, unused objects by link-time optimisation).
void KeepStubMark();
