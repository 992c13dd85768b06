#!/usr/bin/env bash
# Builds the fuzz targets with clang (AddressSanitizer, UndefinedBehaviorSanitizer, libFuzzer)
# and runs each for the given number of seconds (default 60). Findings land in build/fuzz/.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}
scripts/ensure-packages.sh cmake ninja-build clang zlib1g-dev libgtest-dev nlohmann-json3-dev
flags="-fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer"
cmake -S . -B build/fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_C_COMPILER=clang \
  -DCMAKE_CXX_COMPILER=clang++ -DLOADER_STATIC=OFF -DLOADER_BUILD_FUZZ=ON -DLOADER_WERROR=ON \
  "-DCMAKE_CXX_FLAGS=$flags" "-DCMAKE_C_FLAGS=$flags" >/dev/null
cmake --build build/fuzz --target distribution_fuzz cmdline_fuzz make-demo
# A sound distribution file as the seed, so that the fuzzer starts past the offset table.
mkdir -p build/fuzz/corpus-distribution_fuzz
printf 'stub' > build/fuzz/seed-stub
printf '#!/bin/sh\necho setup %s\n' "$(seq 1 50)" > build/fuzz/seed-setup
build/fuzz/tools/make-demo build/fuzz/seed-stub build/fuzz/seed-setup build/fuzz/corpus-distribution_fuzz/seed
for target in distribution_fuzz cmdline_fuzz; do
  mkdir -p "build/fuzz/corpus-$target"
  (cd build/fuzz && "tests/fuzz/$target" -max_total_time="$seconds" -max_len=200000 "corpus-$target")
done
