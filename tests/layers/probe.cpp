// Compiled for each case in CMakeLists.txt beside it, with that case's header and libraries: it
// builds exactly when the header is one that those libraries let a target see.
#include PROBE_HEADER
