#!/bin/sh
# The start latency, quickly, for comparing two loaders (STUB): a distribution file whose setup
# program is the smallest there is (bench-noop, built without a C library), run whole with /SP- implied (no prompt), against running
# that program directly; on the file system of $WORK/tmp and on tmpfs (/dev/shm). Each is timed
# with hyperfine -N --warmup 20 --runs RUNS, ROUNDS times in turn (the loader and the program
# alternate between rounds, so that a busy machine weighs on both); the medians of all runs are
# printed, with what the loader adds.
#
# Environment: BUILD (default build/release), WORK (default $BUILD/start-latency), STUB (another
# loader to put in front, e.g. one built from an older commit; default $BUILD/loader/loader),
# ROUNDS (default 3), RUNS (default 300).
set -eu

cd "$(dirname "$0")/.."
scripts/ensure-packages.sh hyperfine python3
BUILD=${BUILD:-build/release}
WORK=${WORK:-$BUILD/start-latency}
ROUNDS=${ROUNDS:-3}
RUNS=${RUNS:-300}

if [ ! -f "$BUILD/CMakeCache.txt" ]; then
  [ "$BUILD" = build/release ] || { echo "start_latency.sh: $BUILD is not a configured build tree" >&2; exit 1; }
  cmake --preset release >/dev/null
fi
cmake --build "$BUILD" --target loader distpack bench-noop >/dev/null
STUB=${STUB:-$BUILD/loader/loader}
mkdir -p "$WORK/tmp"
WORK=$(cd "$WORK" && pwd)

cp "$BUILD/bench/bench-noop" "$WORK/noop"
"$BUILD/loader/distpack" build -o "$WORK/setup" --app-name "Start latency" --setup "$WORK/noop" --no-prompt \
  --stub "$STUB"

shm=/dev/shm/start-latency.$$
mkdir -p "$shm"
trap 'rm -rf "$shm"' EXIT INT TERM

for tmp in "$WORK/tmp" "$shm"; do
  fs=$(df -T "$tmp" | awk 'NR == 2 { print $2 }')
  round=1
  while [ "$round" -le "$ROUNDS" ]; do
    if ! TMPDIR=$tmp hyperfine -N --warmup 20 --runs "$RUNS" --style none \
      --export-json "$WORK/round-$round.json" "$WORK/noop" "$WORK/setup" >"$WORK/hyperfine.log" 2>&1; then
      cat "$WORK/hyperfine.log" >&2
      exit 1
    fi
    round=$((round + 1))
  done
  python3 - "$fs" "$WORK"/round-*.json <<'PY'
import json, statistics, sys
fs, files = sys.argv[1], sys.argv[2:]
times = {}
for f in files:
    for r in json.load(open(f))["results"]:
        times.setdefault(r["command"], []).extend(r["times"])
noop, setup = (statistics.median(v) * 1000 for v in times.values())
print(f"RESULT start latency on {fs}: the program alone {noop:.3f} ms, through the loader {setup:.3f} ms, "
      f"the loader adds {setup - noop:.3f} ms (medians of {len(next(iter(times.values())))} runs each)")
PY
  rm -f "$WORK"/round-*.json
  # Nothing may be left behind in the temporary folder.
  if [ -n "$(ls -A "$tmp")" ]; then
    echo "LEFT BEHIND in $tmp:"; ls -la "$tmp"
  fi
done
