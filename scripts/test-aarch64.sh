#!/usr/bin/env bash
# CI for 64-bit ARM Linux: cross-builds the stub and the test suites for aarch64 (the aarch64
# preset) and runs them under qemu-user; then a distribution file made by the native distpack
# with the aarch64 stub, run as `qemu-aarch64-static FILE` with a #!/bin/sh setup program
# (which the host runs natively): the prompt answered through a pipe, /SP-, the exact argument
# vector, the exit code passed on, a damaged file, and nothing left in $TMPDIR. Exits nonzero
# on any failure.
#
# No binfmt_misc registration is needed: every aarch64 program is started through the
# emulator, by ctest (CMAKE_CROSSCOMPILING_EMULATOR), by the tests (tests/support), and here.
#
# Left out of the qemu-user run, and run natively by the release preset (the aarch64 test
# preset excludes them by name, in CMakePresets.json), for what qemu-user does not give:
#   PosixSignals.DuringExtractionRemoveTheFileAndEndWith128PlusTheSignal,
#   PosixSignals.AToolsRemovingGuardRemovesTheFileAndEndsOfTheSignal
#     Every signal in turn: qemu-user has no host signal left to carry the last two real-time
#     signals (SIGRTMAX-1, SIGRTMAX) of the program it runs.
#   PosixSignals.WhileTheProgramRunsEverySignalIsPassedOnAndTheFileStays
#     Every signal in turn, sent by a native process: qemu-user takes a SIGILL sent to it for a
#     fault of its own, and maps the host's first two real-time signals onto others.
#   LoaderRun.WhatTheUserCanMendIsNamed
#     A distribution file that may be executed but not read, and a limit of one process:
#     qemu-user must read the file to run it, and starts threads of its own.
#   ProgressDialog.WhereTheBoxesAreNoZenityDialogsAndNoTerminalIsThereNothingIsShown
#     Among its cases a progress dialog program that cannot be started, which the C library's
#     posix_spawn learns from its vfork child: qemu-user runs that child as a fork, so the
#     failed exec is not reported back and the start looks successful.
set -euo pipefail
cd "$(dirname "$0")/.."

# Debian multiarch: the target's zlib comes from the arm64 architecture.
if ! grep -qx arm64 <<<"$(dpkg --print-foreign-architectures)"; then
  SUDO=""
  [ "$(id -u)" -eq 0 ] || SUDO="sudo"
  echo "Adding the arm64 architecture" >&2
  $SUDO dpkg --add-architecture arm64
  # ensure-packages.sh updates the package lists: zlib1g-dev:arm64 is missing.
fi
scripts/ensure-packages.sh cmake ninja-build g++-aarch64-linux-gnu zlib1g-dev:arm64 qemu-user-static googletest

start=$SECONDS
jobs=$(nproc)
cmake --preset aarch64 >/dev/null
cmake --build --preset aarch64 -j "$jobs"
ctest --preset aarch64 -j "$jobs"
echo "aarch64 build and tests: $((SECONDS - start)) s"

stub=build/aarch64/loader/loader
qemu=$(command -v qemu-aarch64-static)
distpack=build/release/loader/distpack
if [ ! -x "$distpack" ]; then
  echo "skipped: distpack build --stub $stub (no native release build; scripts/test.sh makes one)"
  [ -z "${CI:-}" ] || exit 1
  exit 0
fi

echo "=== distpack build --stub $stub, run under qemu-user ==="
echo "the stub: $(stat -c %s "$stub") bytes, $(file -b "$stub" 2>/dev/null || echo "(no file command)")"
work=$(mktemp -d "$PWD/build/aarch64/e2e-XXXXXX")
trap 'rm -rf "$work"' EXIT
mkdir "$work/tmp"
export TMPDIR="$work/tmp"
record="$work/record"
# The setup program records its own path and its arguments, one to a line, and ends as
# SETUP_EXIT says ("signal" ends it by SIGUSR1).
cat >"$work/setup.sh" <<'EOF'
#!/bin/sh
for a in "$0" "$@"; do printf '%s\n' "$a"; done >"$RECORD"
[ "$SETUP_EXIT" = signal ] && kill -USR1 $$
exit "${SETUP_EXIT:-0}"
EOF
chmod +x "$work/setup.sh"
"$distpack" build -o "$work/arm-setup" --app-name "ARM demo" --setup "$work/setup.sh" --stub "$stub"
report=$("$distpack" inspect "$work/arm-setup")
grep -qx "stub: ELF, processor aarch64 (e_machine 183)" <<<"$report" || { echo "FAILED: inspect: $report"; exit 1; }
# The stub carries its mark through the link, as binutils' readelf reads it too.
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' build/aarch64/CMakeCache.txt)
grep -qx "  mark: setup loader $version" <<<"$report" || { echo "FAILED: inspect finds no mark: $report"; exit 1; }
readelf --notes "$stub" | grep -A2 "^  SetupLoader " | grep -q "description data: $(printf '%s' "$version" | od -An -tx1 | xargs)" ||
  { echo "FAILED: readelf finds no mark in $stub: $(readelf --notes "$stub")"; exit 1; }
offset0=$(sed -n 's/^  Offset0 *//p' <<<"$report")
offset1=$(sed -n 's/^  Offset1 *//p' <<<"$report")
# One byte of the setup program's stream changed: the loader must refuse to run it.
cp "$work/arm-setup" "$work/damaged"
at=$(( $(sed -n 's/^  OffsetEXE *//p' <<<"$report") + 10 ))
printf '\xff' | dd of="$work/damaged" bs=1 seek="$at" conv=notrunc status=none

prompt="Setup: This will install ARM demo. Do you wish to continue? [y/N] "
corrupted="Error: The setup files are corrupted. Please obtain a new copy of the program."
failures=0
fail() { echo "FAILED: $*"; failures=$((failures + 1)); }

# run NAME INPUT EXPECTED-EXIT EXPECTED-STDERR FILE ARGS...: runs FILE under the emulator
# from $work (by a relative path: the loader must still name itself in full), with INPUT
# through a pipe and SETUP_EXIT from $setup_exit. The exit status is the loader's alone.
setup_exit=""
run() {
  local name=$1 input=$2 want=$3 want_err=$4 file=$5 status=0
  shift 5
  rm -f "$record"
  (set +o pipefail; cd "$work" &&
    printf '%s' "$input" | RECORD="$record" SETUP_EXIT="$setup_exit" "$qemu" "./$file" "$@" 2>"$work/err") ||
    status=$?
  [ "$status" -eq "$want" ] || fail "$name: exit $status, not $want"
  [ "$(cat "$work/err")" = "$want_err" ] || fail "$name: standard error says: $(cat "$work/err")"
  [ -z "$(ls -A "$TMPDIR")" ] || fail "$name: left in \$TMPDIR: $(ls -A "$TMPDIR")"
}
ran() { [ -f "$record" ]; }

run "answered y" $'y\n' 0 "$prompt" arm-setup
ran || fail "answered y: the setup program did not run"
run "answered n" $'n\n' 0 "$prompt" arm-setup
! ran || fail "answered n: the setup program ran"
run "/SP- and the argument vector" "" 0 "" arm-setup /SP- "a b" $'c\td' last
if ran; then
  self=$(sed -n 1p "$record")
  case "$self" in "$TMPDIR"/INS*/INS*.tmp) ;; *) fail "the setup program ran as $self" ;; esac
  expected=$(printf '%s\n' /SL "$work/arm-setup" "$offset0" "$offset1" /SP- "a b" $'c\td' last)
  [ "$(sed 1d "$record")" = "$expected" ] || fail "the argument vector: $(sed 1d "$record" | tr '\n' '|')"
else
  fail "/SP-: the setup program did not run"
fi
for setup_exit in 42 255 signal; do
  want=$setup_exit
  [ "$setup_exit" != signal ] || want=$((128 + $(kill -l USR1)))
  run "setup program exit $setup_exit" "" "$want" "" arm-setup /SP-
  ran || fail "setup program exit $setup_exit: it did not run"
done
setup_exit=""
run "a damaged file" "" 1 "$corrupted" damaged /SP-
! ran || fail "a damaged file: the setup program ran"

[ "$failures" -eq 0 ] || { echo "$failures check(s) of the aarch64 stub under qemu-user failed"; exit 1; }
echo "passed: the aarch64 stub under qemu-user: prompt, /SP-, argument vector, exit codes, damage, \$TMPDIR left empty"
