#!/bin/sh
# The extraction benchmark. Builds what it needs in the release tree, makes (once) the corpus,
# its zlib stream and two distribution files, then times DecompressData against a bare zlib
# loop and runs the real loader for its peak memory and run time. See bench/README.md.
#
# Environment: BUILD (default build/release), WORK (default $BUILD/bench-work, needs about
# 1 GiB), SIZE_MIB (default 256), ROUNDS (default 7), LOADER_ROUNDS (default 5).
set -eu

cd "$(dirname "$0")/.."
BUILD=${BUILD:-build/release}
WORK=${WORK:-$BUILD/bench-work}
SIZE_MIB=${SIZE_MIB:-256}
ROUNDS=${ROUNDS:-7}
LOADER_ROUNDS=${LOADER_ROUNDS:-5}

if [ ! -f "$BUILD/CMakeCache.txt" ]; then
  [ "$BUILD" = build/release ] || { echo "run.sh: $BUILD is not a configured build tree" >&2; exit 1; }
  cmake --preset release >/dev/null
fi
cmake --build "$BUILD" --target extract-bench bench-noop loader >/dev/null
tool=$BUILD/bench/extract-bench
mkdir -p "$WORK/tmp"
WORK=$(cd "$WORK" && pwd)

# A program of SIZE_MIB MiB and one of 1 MiB, each with its stream; the corpus is
# deterministic, so files already made are reused.
for mib in 1 "$SIZE_MIB"; do
  program=$WORK/program-$mib.bin
  if [ ! -f "$program.z" ]; then
    echo "making a $mib MiB setup program and compressing it at level 9 ..."
    "$tool" program $((mib * 1048576)) "$BUILD/bench/bench-noop" "$program"
    "$tool" compress "$program" "$program.z.part"
    mv "$program.z.part" "$program.z"
  fi
done

echo
echo "== DecompressData file -> file against the bare loop"
"$tool" inflate "$WORK/program-$SIZE_MIB.bin.z" "$ROUNDS" "$WORK/tmp"

# The distribution files carry the loader built now, so they are made afresh every time.
for mib in 1 "$SIZE_MIB"; do
  "$tool" dist "$BUILD/loader/loader" "$WORK/program-$mib.bin" "$WORK/program-$mib.bin.z" "$WORK/setup-$mib.exe"
done

echo
echo "== the loader: validation, extraction, start, clean-up"
for mib in 1 "$SIZE_MIB"; do
  "$tool" loader "$WORK/setup-$mib.exe" "$LOADER_ROUNDS" "$WORK/tmp" | tee "$WORK/loader-$mib.txt"
  echo
  # Nothing may be left behind in the temporary folder.
  if [ -n "$(ls -A "$WORK/tmp")" ]; then
    echo "LEFT BEHIND in $WORK/tmp:"; ls -la "$WORK/tmp"
  fi
done

peak() { sed -n 's/^RESULT loader .*peak \([0-9]*\) KiB.*/\1/p' "$WORK/loader-$1.txt"; }
small=$(peak 1); large=$(peak "$SIZE_MIB")
if [ -n "$small" ] && [ -n "$large" ]; then
  diff=$((large > small ? large - small : small - large))
  scope=""
  grep -q "NOT MEASURED" "$WORK/loader-1.txt" "$WORK/loader-$SIZE_MIB.txt" && scope=" OF VALIDATION ONLY"
  echo "RESULT peak memory$scope: $small KiB (1 MiB) and $large KiB ($SIZE_MIB MiB), $diff KiB apart" \
       "(targets: under 4096 KiB, within 1024 KiB)"
fi
