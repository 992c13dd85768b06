#!/usr/bin/env bash
# CI for Windows: installs what it needs, cross-builds loader.exe, demo-setup.exe and the test
# suites with MinGW-w64 (the mingw preset) and the native distpack, and runs ctest --preset
# mingw under Wine, headless, in a fresh Wine prefix under build/mingw: the suites, and the
# checks of distribution files made by the native distpack with loader.exe, as built and signed,
# and with demo-setup.exe installing trees (Win32Dist.*, Win32Signed.*, Win32DemoSetup.*,
# tests/e2e/wine/). Then the message boxes on a display (scripts/test-win32-desktop.sh). Prints
# ctest's summary; exits nonzero on any failure.
set -euo pipefail
. "$(dirname "$0")/wine-env.sh"
cd "$(dirname "$0")/.."
. scripts/lib/build.sh
. scripts/lib/packages.sh

# shellcheck disable=SC2046
scripts/ensure-packages.sh $(stage_packages mingw)
# The distribution files of Win32Dist, Win32Signed and Win32DemoSetup are made by the native
# distpack, and lists distpack refuses to pack for Windows by the fixtures' writer.
release_build distpack write-files-distribution
build_preset mingw

find_wine
export WINEDEBUG=-all
export WINEPREFIX="$PWD/build/mingw/wineprefix"
# No display: a message box returns at once instead of waiting for a user.
unset DISPLAY WAYLAND_DISPLAY
fresh_wine_prefix
# A wineserver first started inside ctest would hold ctest's output pipe open and hang it:
# start it here, persistent, and let one program set the prefix up, with every stream
# redirected. (ctest itself runs Wine before any test, to list each suite's tests, so no test
# could do this first.)
"$wineserver" -p </dev/null >/dev/null 2>&1
"$wine" cmd /c exit </dev/null >/dev/null 2>&1

ctest --preset mingw -j "$(loader_jobs)"

# The boxes on a display, answered as a user answers them, in a Wine prefix of their own.
scripts/test-win32-desktop.sh
