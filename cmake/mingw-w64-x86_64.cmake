# Cross build for 64-bit Windows with Debian's MinGW-w64 (g++-mingw-w64-x86-64,
# libz-mingw-w64-dev). The -posix compilers, because the -win32 thread model has no std::mutex
# and GoogleTest does not build with it. Programs built here run under Wine, which ctest uses
# as the emulator.
#
# loader.exe alone is linked by the -win32 driver (LOADER_STUB_LINK_CXX_COMPILER): its C++
# runtime then uses Windows' own locks for the exception machinery instead of winpthreads
# (26 KB), and the stub itself starts no thread. Its code is compiled as everything else is,
# and calls no threads function: one would fail its link.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(MINGW_TRIPLE x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${MINGW_TRIPLE}-windres)
set(LOADER_STUB_LINK_CXX_COMPILER ${MINGW_TRIPLE}-g++-win32)

# Libraries, headers and packages of the target only; programs of the build machine.
set(CMAKE_FIND_ROOT_PATH /usr/${MINGW_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Debian installs the 64-bit loader as wine, or only as /usr/lib/wine/wine64.
find_program(LOADER_WINE NAMES wine wine64 PATHS /usr/lib/wine NO_CMAKE_FIND_ROOT_PATH)
if(LOADER_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${LOADER_WINE})
endif()

