#!/bin/sh
# The memory of `distpack build --files` against the shape of the tree: a chain of N folders
# (each holding the next and one file) against N folders side by side (each holding one
# file), for N up to 2,047, the deepest the manifest's 4,095-byte paths allow. The same number
# of entries should take about the same memory however deep they lie: the script fails when a
# chain's peak exceeds the row's peak by more than LIMIT_KIB (default 1024). Peaks are
# bench-spawn's (ru_maxrss of distpack alone).
#
# Environment: BUILD (default build/release), WORK (default $BUILD/tree-memory), SIZES (default
# "250 500 1000 2047"), DISTPACK (another distpack to measure, e.g. one built from an older
# commit; default $BUILD/loader/distpack), LIMIT_KIB.
set -eu

cd "$(dirname "$0")/.."
BUILD=${BUILD:-build/release}
WORK=${WORK:-$BUILD/tree-memory}
SIZES=${SIZES:-250 500 1000 2047}
LIMIT_KIB=${LIMIT_KIB:-1024}

if [ ! -f "$BUILD/CMakeCache.txt" ]; then
  [ "$BUILD" = build/release ] || { echo "tree_memory.sh: $BUILD is not a configured build tree" >&2; exit 1; }
  cmake --preset release >/dev/null
fi
scripts/ensure-packages.sh python3
cmake --build "$BUILD" --target distpack loader bench-spawn >/dev/null
DISTPACK=${DISTPACK:-$BUILD/loader/distpack}
mkdir -p "$WORK"
WORK=$(cd "$WORK" && pwd)
printf '#!/bin/sh\nexit 0\n' >"$WORK/setup.sh"

# chain N DIR: N folders, each in the one before, each holding the file z; row N DIR: N folders
# side by side, each holding the file z. Made by descriptors: the whole path of a deep chain is
# longer than one call takes.
make_tree() {
  rm -rf "$3"
  python3 - "$1" "$2" "$3" <<'PY'
import os, sys
shape, n, root = sys.argv[1], int(sys.argv[2]), sys.argv[3]
os.mkdir(root)
at = os.open(root, os.O_RDONLY | os.O_DIRECTORY)
for i in range(n):
    name = "a" if shape == "chain" else "f%d" % i
    os.mkdir(name, dir_fd=at)
    inner = os.open(name, os.O_RDONLY | os.O_DIRECTORY, dir_fd=at)
    fd = os.open("z", os.O_WRONLY | os.O_CREAT, 0o644, dir_fd=inner if shape == "row" else at)
    os.write(fd, b"z\n")
    os.close(fd)
    if shape == "chain":
        os.close(at)
        at = inner
    else:
        os.close(inner)
os.close(at)
PY
}
# peak DIR: distpack's peak in KiB when it packs DIR.
peak() {
  set -- $("$BUILD/bench/bench-spawn" /dev/null /dev/null "$WORK/err" "$DISTPACK" build -o "$WORK/out" \
    --app-name Tree --setup "$WORK/setup.sh" --files "$1")
  [ "$1" -eq 0 ] || { echo "tree_memory.sh: distpack exited $1: $(cat "$WORK/err")" >&2; exit 1; }
  echo "$2"
}

failed=0
printf '%8s %12s %12s %12s\n' entries "row KiB" "chain KiB" "chain - row"
for n in $SIZES; do
  make_tree row "$n" "$WORK/row"
  make_tree chain "$n" "$WORK/chain"
  wide=$(peak "$WORK/row")
  deep=$(peak "$WORK/chain")
  printf '%8s %12s %12s %12s\n' $((2 * n)) "$wide" "$deep" $((deep - wide))
  [ $((deep - wide)) -le "$LIMIT_KIB" ] || failed=1
done
rm -rf "$WORK/row" "$WORK/chain"
[ "$failed" -eq 0 ] || { echo "FAILED: a chain took more than $LIMIT_KIB KiB beyond a row of as many entries" >&2; exit 1; }
