# Cross build for 64-bit ARM Linux with Debian's cross compiler (g++-aarch64-linux-gnu) and the
# target's zlib from Debian multiarch (zlib1g-dev:arm64, in /usr/lib/aarch64-linux-gnu). The
# programs built here are started through qemu-user (qemu-user-static), which ctest uses as the
# emulator: the build machine need not register it with binfmt_misc.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)

set(AARCH64_TRIPLE aarch64-linux-gnu)
set(CMAKE_C_COMPILER ${AARCH64_TRIPLE}-gcc)
set(CMAKE_CXX_COMPILER ${AARCH64_TRIPLE}-g++)
# find_library looks in lib/aarch64-linux-gnu under each prefix; the build machine's own
# libraries (lib/x86_64-linux-gnu) are never taken for the target's.
set(CMAKE_LIBRARY_ARCHITECTURE ${AARCH64_TRIPLE})
set(CMAKE_IGNORE_PATH /usr/lib/x86_64-linux-gnu /lib/x86_64-linux-gnu)

find_program(LOADER_QEMU_AARCH64 NAMES qemu-aarch64-static qemu-aarch64)
if(LOADER_QEMU_AARCH64)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${LOADER_QEMU_AARCH64})
endif()
