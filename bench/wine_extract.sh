#!/bin/bash
# The Windows stub's extraction under Wine, for loaders given side by side: each runs
# distribution files whose setup program is the stand-in setup program with SIZES MiB of the
# extraction benchmark's setup program behind it (the corpus of bench/run.sh: this machine's
# binaries and text), with /SP- and the program ending at once. The runs are interleaved, ROUNDS
# of each; printed are each run's seconds, the median, and the writes Wine made to the temporary
# file in one run (strace), their number and sizes. Never run by ctest or CI.
#
#   bench/wine_extract.sh NAME=LOADER.EXE [NAME=LOADER.EXE...]
#
# Environment: SIZES (MiB, default "16 64"), ROUNDS (default 7), WORK (default
# build/mingw/bench-wine), CORPUS (a file of at least the largest size; default the benchmark's
# 256 MiB setup program in build/release/bench-work), DISTPACK (default
# build/release/loader/distpack), SETUP (the stand-in, default
# build/mingw/tests/win32/record_setup.exe).
set -euo pipefail
. "$(dirname "$0")/../scripts/wine-env.sh"
cd "$(dirname "$0")/.."

SIZES=${SIZES:-16 64}
ROUNDS=${ROUNDS:-7}
WORK=${WORK:-build/mingw/bench-wine}
CORPUS=${CORPUS:-build/release/bench-work/program-256.bin}
DISTPACK=${DISTPACK:-build/release/loader/distpack}
SETUP=${SETUP:-build/mingw/tests/win32/record_setup.exe}
[ $# -gt 0 ] || { echo "usage: bench/wine_extract.sh NAME=LOADER.EXE..." >&2; exit 2; }
for f in "$CORPUS" "$DISTPACK" "$SETUP"; do [ -e "$f" ] || { echo "missing: $f" >&2; exit 1; }; done

find_wine
mkdir -p "$WORK/tmp"
# Absolute before anything names a path in it: WORK may be given either way.
WORK=$(cd "$WORK" && pwd)
export WINEDEBUG=-all WINEPREFIX=$WORK/wineprefix
unset DISPLAY WAYLAND_DISPLAY
fresh_wine_prefix
"$wineserver" -p </dev/null >/dev/null 2>&1
"$wine" cmd /c exit </dev/null >/dev/null 2>&1
export TMP TEMP
TMP=$(winpath "$WORK/tmp")
TEMP=$TMP

names=()
for given in "$@"; do
  name=${given%%=*}
  names+=("$name")
  for mib in $SIZES; do
    program=$WORK/program-$mib.exe
    if [ ! -f "$program" ]; then
      { cat "$SETUP"; head -c $((mib * 1048576 - $(stat -c %s "$SETUP"))) "$CORPUS"; } >"$program"
    fi
    "$DISTPACK" build -o "$WORK/$name-$mib.exe" --app-name "Wine benchmark" --no-prompt --stub "${given#*=}" \
      --setup "$program" >/dev/null
  done
done

median() { sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

for mib in $SIZES; do
  echo "== $mib MiB setup program, $(stat -c %s "$WORK/${names[0]}-$mib.exe") bytes of distribution file, $ROUNDS rounds"
  declare -A times=()
  for round in $(seq "$ROUNDS"); do
    for name in "${names[@]}"; do
      start=$(date +%s.%N)
      "$wine" "$WORK/$name-$mib.exe" /SP- </dev/null >/dev/null 2>&1
      end=$(date +%s.%N)
      times[$name]+="$(echo "$end - $start" | bc) "
      [ -z "$(ls -A "$WORK/tmp")" ] || { echo "left behind in $WORK/tmp" >&2; exit 1; }
    done
  done
  for name in "${names[@]}"; do
    printf '  %-10s median %.3f s  (%s)\n' "$name" "$(printf '%s\n' ${times[$name]} | median)" "${times[$name]% }"
  done
  for name in "${names[@]}"; do
    strace -f -qq -e trace=write,pwrite64,writev,pwritev -e signal=none -o "$WORK/strace-$name.txt" \
      "$wine" "$WORK/$name-$mib.exe" /SP- </dev/null >/dev/null 2>&1
    # The temporary file's writes: those of the extraction's size, in the order they came.
    awk -v name="$name" '/(write|pwrite64|writev|pwritev)\(/ && $NF + 0 >= 4096 {
           n[$NF]++; calls++; bytes += $NF
         }
         END {
           printf "  %-10s writes of 4 KiB or more: %d calls, %d bytes;", name, calls, bytes
           for (s in n) if (n[s] * s > bytes / 20) printf " %d x %d", n[s], s
           printf "\n"
         }' "$WORK/strace-$name.txt"
  done
  unset times
done
