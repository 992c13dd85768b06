#!/usr/bin/env bash
# CI for Windows: cross-builds loader.exe and the test suites with MinGW-w64 (the mingw preset)
# and runs them under Wine, headless, in a fresh Wine prefix under build/mingw; then the message
# boxes on a display (scripts/test-win32-desktop.sh). Prints ctest's summary; exits nonzero on
# any failure.
set -euo pipefail
. "$(dirname "$0")/wine-env.sh"
cd "$(dirname "$0")/.."

scripts/ensure-packages.sh cmake ninja-build g++-mingw-w64-x86-64 g++-mingw-w64-x86-64-posix \
  libz-mingw-w64-dev wine googletest

jobs=$(nproc)
cmake --preset mingw >/dev/null
cmake --build --preset mingw -j "$jobs"

find_wine
export WINEDEBUG=-all
export WINEPREFIX="$PWD/build/mingw/wineprefix"
# No display: a message box returns at once instead of waiting for a user.
unset DISPLAY WAYLAND_DISPLAY
fresh_wine_prefix
# A wineserver first started inside ctest would hold ctest's output pipe open and hang it:
# start it here, persistent, and let one program set the prefix up, with every stream
# redirected.
"$wineserver" -p </dev/null >/dev/null 2>&1
"$wine" cmd /c exit </dev/null >/dev/null 2>&1

ctest --preset mingw -j "$jobs"

# A Windows distribution file made by the Linux distpack: nothing in the formats differs, only
# the stub. Needs the native release build (scripts/test.sh builds it first).
distpack=build/release/loader/distpack
if [ ! -x "$distpack" ]; then
  echo "skipped: distpack build --stub loader.exe (no native release build; scripts/test.sh makes one)"
  [ -z "${CI:-}" ] || exit 1
else
  echo "=== distpack build --stub loader.exe, run under Wine ==="
  work=$(mktemp -d "$PWD/build/mingw/distpack-XXXXXX")
  "$distpack" build -o "$work/setup.exe" --app-name "Windows demo" --no-prompt \
    --stub build/mingw/loader/loader.exe --setup build/mingw/tests/win32/record_setup.exe
  # The stub carries its mark through the link, as binutils' objdump lists the section too.
  version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' build/mingw/CMakeCache.txt)
  "$distpack" inspect "$work/setup.exe" | grep -qx "  mark: setup loader $version" ||
    { echo "FAILED: distpack inspect finds no mark in setup.exe"; exit 1; }
  x86_64-w64-mingw32-objdump -s -j .slmark build/mingw/loader/loader.exe |
    grep -q "$(printf 'SetupLoader' | od -An -tx1 | tr -d ' \n' | cut -c1-8)" ||
    { echo "FAILED: objdump finds no .slmark section in loader.exe"; exit 1; }
  record="$work/record.txt"
  status=0
  LOADER_TEST_RECORD=$(winpath "$record") LOADER_TEST_EXIT=5 "$wine" "$work/setup.exe" /x "a b" \
    </dev/null >/dev/null 2>&1 || status=$?
  if [ "$status" -ne 5 ] || ! grep -q ' /SL .* /x "a b"$' "$record"; then
    echo "FAILED: exit $status, record:"; cat "$record" 2>/dev/null || true
    exit 1
  fi
  echo "passed: the setup program ran with $(sed -n 2p "$record" | cut -d' ' -f2-)"
  rm -rf "$work"
  scripts/test-win32-signing.sh "$distpack"
fi

# The boxes on a display, answered as a user answers them, in a Wine prefix of their own.
scripts/test-win32-desktop.sh
