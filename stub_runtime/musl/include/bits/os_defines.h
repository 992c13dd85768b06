// The operating-system settings of the C++ library's headers, for the stub's build against
// musl. The system's C++ headers were configured for glibc, and their own copy of this file
// asks glibc's version macros, which musl does not have; this one, found first on the stub's
// include path, says what holds for musl on Linux instead. Nothing else of the C++ headers'
// configuration changes: a setting that did not hold for musl would declare a name musl lacks,
// and the build would fail.
#ifndef _GLIBCXX_OS_DEFINES
#define _GLIBCXX_OS_DEFINES 1

// isalnum and its kin stay functions, not macros.
#define __NO_CTYPE 1

#include <features.h>

// musl has no obsolete isinf(double) and isnan(double) of its own.
#define _GLIBCXX_NO_OBSOLETE_ISINF_ISNAN_DYNAMIC 1

// The threads functions are part of musl's C library, static or not.
#define _GLIBCXX_NATIVE_THREAD_ID pthread_self()
#define _GLIBCXX_GTHREAD_USE_WEAK 0

#endif
