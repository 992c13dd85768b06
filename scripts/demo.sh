#!/usr/bin/env bash
# Builds the loader, packs a tiny setup program into a distribution file and runs it, so that
# you see the prompt. Answer it on the terminal.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/ensure-packages.sh cmake ninja-build g++ zlib1g-dev libgtest-dev
cmake --preset release >/dev/null
cmake --build --preset release -j "$(nproc)"
out=build/demo
mkdir -p "$out"
printf '#!/bin/sh\necho "The setup program runs with: $*"\n' > "$out/setup-program.sh"
build/release/tools/make-demo build/release/loader/loader "$out/setup-program.sh" "$out/demo-setup.bin"
echo "Running $out/demo-setup.bin"
"$out/demo-setup.bin" "$@"
