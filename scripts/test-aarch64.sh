#!/usr/bin/env bash
# CI for 64-bit ARM Linux: installs what it needs, cross-builds the stub and the test suites for
# aarch64 (the aarch64 preset) and the native distpack, and runs ctest --preset aarch64 under
# qemu-user: the suites, and the checks of a distribution file made by the native distpack with
# the aarch64 stub, run as `qemu-aarch64-static FILE` (Aarch64Dist.*, tests/e2e/emulated/).
# Exits nonzero on any failure.
#
# No binfmt_misc registration is needed: every aarch64 program is started through the
# emulator, by ctest (CMAKE_CROSSCOMPILING_EMULATOR), by the tests (tests/support), and by the
# checks.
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
. scripts/lib/build.sh
. scripts/lib/packages.sh

# shellcheck disable=SC2046
scripts/ensure-packages.sh $(stage_packages aarch64)
# The distribution files of Aarch64Dist are made by the native distpack.
release_build distpack
start=$SECONDS
build_preset aarch64
ctest --preset aarch64 -j "$(loader_jobs)"
echo "aarch64 build and tests: $((SECONDS - start)) s"
