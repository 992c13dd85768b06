#!/usr/bin/env bash
# Builds and runs the whole test suite: the release preset, the sanitizer preset
# (AddressSanitizer and UndefinedBehaviorSanitizer), a short run of every fuzz target, the
# desktop dialogs under Xvfb, the Windows stub cross-built with MinGW-w64 and tested under Wine,
# the 64-bit ARM Linux stub cross-built and tested under qemu-user, every stub's size against
# its budget, then the installed product.
# Exits nonzero on any failure.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/ensure-packages.sh cmake ninja-build g++ zlib1g-dev musl-dev libgtest-dev nlohmann-json3-dev
jobs=$(nproc)
for preset in release sanitize; do
  echo "=== $preset ==="
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset" -j "$jobs"
  ctest --preset "$preset" -j "$jobs"
done
# Every fuzz target over its seeds and kept reproducers, then a few seconds of fuzzing each.
echo "=== fuzz (smoke) ==="
scripts/fuzz.sh --smoke
# The prompt and the error box as desktop dialogs, on an X display of their own.
echo "=== desktop (Xvfb) ==="
scripts/test-desktop.sh
# The Windows stub, cross-built and tested under Wine.
echo "=== mingw (Wine) ==="
scripts/test-win32.sh
# The 64-bit ARM Linux stub, cross-built and tested under qemu-user.
echo "=== aarch64 (qemu-user) ==="
scripts/test-aarch64.sh
# Every stub within its budget (bench/stub-budgets.txt), with the size of each part.
echo "=== stub sizes ==="
bench/stub-size.sh --check build/release build/aarch64 build/mingw
# The installed product: cmake --install, the CMake package in a consumer project, the .deb.
echo "=== install ==="
scripts/test-install.sh
