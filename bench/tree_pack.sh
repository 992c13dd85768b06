#!/bin/sh
# A folder tree packed and installed: `distpack build --files` and the distribution file run to
# install it (the loader, demo-setup), against makeself's archive of the same tree, in size,
# time and peak memory; the file-data area against `tar -c DIR | gzip -9`, which it must stay
# within 1.1 times of (the script fails otherwise); and the files' data compressed as one
# stream against one stream per file (bench-tree-streams), in size and install time. Every
# install is compared with the tree. Times are the median of ROUNDS runs, each install into a
# new folder, removed outside the timing; peaks are bench-spawn's (ru_maxrss of the run and of
# every process it waited for). See bench/README.md.
#
# Environment: BUILD (default build/release), WORK (default $BUILD/tree-pack), TREE (default
# /usr/share/cmake-3.25/Modules), LEVEL (distpack's --level, and the streams', default 9),
# ROUNDS (default 9).
set -eu

cd "$(dirname "$0")/.."
BUILD=${BUILD:-build/release}
WORK=${WORK:-$BUILD/tree-pack}
TREE=${TREE:-/usr/share/cmake-3.25/Modules}
LEVEL=${LEVEL:-9}
ROUNDS=${ROUNDS:-9}

[ -d "$TREE" ] || { echo "tree_pack.sh: no folder $TREE (give another as TREE)" >&2; exit 1; }
scripts/ensure-packages.sh gzip tar makeself python3
if [ ! -f "$BUILD/CMakeCache.txt" ]; then
  [ "$BUILD" = build/release ] || { echo "tree_pack.sh: $BUILD is not a configured build tree" >&2; exit 1; }
  cmake --preset release >/dev/null
fi
cmake --build "$BUILD" --target distpack demo-setup loader bench-spawn bench-tree-streams >/dev/null
BIN=$(cd "$BUILD/loader" && pwd)
SPAWN=$(cd "$BUILD/bench" && pwd)/bench-spawn
STREAMS=$(cd "$BUILD/bench" && pwd)/bench-tree-streams
TREE=$(cd "$TREE" && pwd)
mkdir -p "$WORK"
WORK=$(cd "$WORK" && pwd)
rm -rf "$WORK/inst" "$WORK/mk-inst"

# spawn NAME PROGRAM ARG...: one timed run, its "EXIT PEAK_KIB SECONDS" appended to NAME.runs.
spawn() {
  name=$1
  shift
  set -- $("$SPAWN" /dev/null /dev/null "$WORK/err" "$@")
  [ "$1" -eq 0 ] || { echo "tree_pack.sh: $name exited $1: $(cat "$WORK/err")" >&2; exit 1; }
  echo "$2 $3" >>"$WORK/$name.runs"
}
# median NAME: "SECONDS PEAK_KIB", the median time of its runs and their highest peak.
median() {
  sort -k2 -n "$WORK/$1.runs" | awk '{ t[NR] = $2; if ($1 > peak) peak = $1 }
    END { printf "%.3f %d\n", t[int((NR + 1) / 2)], peak }'
}
same_tree() {
  diff -r --no-dereference "$TREE" "$1" >/dev/null || { echo "tree_pack.sh: $1 is not the tree $TREE" >&2; exit 1; }
}

files=$(find "$TREE" -type f | wc -l)
bytes=$(find "$TREE" -type f -printf '%s\n' | awk '{ s += $1 } END { print s + 0 }')
tgz=$(tar -c -C "$(dirname "$TREE")" "$(basename "$TREE")" | gzip -9 | wc -c)
echo "== $TREE: $files files, $bytes bytes; tar -c | gzip -9: $tgz bytes"
echo "distpack --level $LEVEL, makeself $(makeself --version | sed 's/.* //') --gzip (level 9); $ROUNDS rounds, medians"

rm -f "$WORK"/*.runs
for round in $(seq "$ROUNDS"); do
  spawn pack "$BIN/distpack" build -o "$WORK/tree.run" --app-name Tree --setup "$BIN/demo-setup" --files "$TREE" \
    --level "$LEVEL"
  spawn install "$WORK/tree.run" /SP- "/DIR=$WORK/inst"
  [ "$round" -eq 1 ] && same_tree "$WORK/inst"
  rm -rf "$WORK/inst"
  # makeself archives the folder and runs nothing once it is extracted (--noexec, --target).
  rm -f "$WORK/tree.makeself.run"
  spawn mk-pack makeself --quiet --gzip "$TREE" "$WORK/tree.makeself.run" Tree true
  spawn mk-install "$WORK/tree.makeself.run" --quiet --noprogress --nox11 --noexec --target "$WORK/mk-inst"
  [ "$round" -eq 1 ] && same_tree "$WORK/mk-inst"
  rm -rf "$WORK/mk-inst"
done

# The file-data area's size, from inspect's listing: "... in a zlib stream of N bytes".
area=$("$BIN/distpack" inspect "$WORK/tree.run" | sed -n 's/.* in a zlib stream of \([0-9]*\) bytes$/\1/p')
size=$(wc -c <"$WORK/tree.run")
mksize=$(wc -c <"$WORK/tree.makeself.run")
printf '%-26s %12s %10s %10s %12s %12s\n' "" bytes "pack s" "pack KiB" "install s" "install KiB"
set -- $(median pack) $(median install)
printf '%-26s %12s %10s %10s %12s %12s\n' "distpack: whole file" "$size" "$1" "$2" "$3" "$4"
printf '%-26s %12s\n' "  its file-data area" "$area"
set -- $(median mk-pack) $(median mk-install)
printf '%-26s %12s %10s %10s %12s %12s\n' "makeself --gzip" "$mksize" "$1" "$2" "$3" "$4"
ratio=$(awk -v a="$area" -v t="$tgz" 'BEGIN { printf "%.3f", a / t }')
echo "file-data area / tar|gzip -9: $ratio (at most 1.100)"

echo "== the file data as one stream against one stream per file"
"$STREAMS" "$TREE" "$LEVEL" "$ROUNDS" "$WORK"
awk -v r="$ratio" 'BEGIN { exit !(r <= 1.1) }' || { echo "FAILED: the file-data area is $ratio times tar|gzip -9" >&2; exit 1; }
