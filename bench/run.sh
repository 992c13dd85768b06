#!/bin/sh
# The extraction benchmark. Builds what it needs in the release tree, makes (once) the setup
# programs from this machine's binaries and text with their zlib and gzip streams and makeself
# archives, then measures, each part interleaved in rounds:
#   1. the write path alone and inside DecompressData, against its alternatives, on the work
#      folder's file system and on a tmpfs;
#   2. the whole loader run side by side with the bare zlib loop and its peers (gzip, pigz,
#      makeself, libdeflate), each a process of its own, with peak memory;
#   3. the start latency against running the program directly, on both file systems;
#   4. the writes the kernel sees from one loader run (strace).
# See bench/README.md. Never run by ctest or CI: it takes about ten minutes.
#
# Environment: BUILD (default build/release), WORK (default $BUILD/bench-work, needs about
# 1.5 GiB), SHM (a tmpfs, default /dev/shm), SIZES (MiB, default "1 64 256"), ROUNDS (default
# 9), SMALL_ROUNDS (for sizes under 16 MiB, default 41), START_ROUNDS (default 201), PARTS
# (default "writes side start strace").
set -eu

cd "$(dirname "$0")/.."
BUILD=${BUILD:-build/release}
WORK=${WORK:-$BUILD/bench-work}
SHM=${SHM:-/dev/shm}
SIZES=${SIZES:-1 64 256}
ROUNDS=${ROUNDS:-9}
SMALL_ROUNDS=${SMALL_ROUNDS:-41}
START_ROUNDS=${START_ROUNDS:-201}
PARTS=${PARTS:-writes side start strace}

# The peers, and strace for the count of writes.
scripts/ensure-packages.sh gzip pigz makeself libdeflate-tools strace

if [ ! -f "$BUILD/CMakeCache.txt" ]; then
  [ "$BUILD" = build/release ] || { echo "run.sh: $BUILD is not a configured build tree" >&2; exit 1; }
  cmake --preset release >/dev/null
fi
cmake --build "$BUILD" --target extract-bench bench-bare bench-noop bench-spawn loader >/dev/null
BENCH=$(cd "$BUILD/bench" && pwd)
tool=$BENCH/extract-bench
LOADER=$(cd "$BUILD/loader" && pwd)/loader
mkdir -p "$WORK/tmp"
WORK=$(cd "$WORK" && pwd)
SHMDIR=$(mktemp -d "$SHM/loader-bench.XXXXXX")
trap 'rm -rf "$SHMDIR"' EXIT
mkdir "$SHMDIR/tmp"

echo "== machine"
echo "$(nproc) CPUs, $(sed -n 's/^model name[^:]*: //p' /proc/cpuinfo | sort -u | head -1), kernel $(uname -r)"
echo "work folder: $(df -T "$WORK" | awk 'NR == 2 { print $2 " on " $1 }') ($WORK)"
echo "tmpfs:       $(df -T "$SHMDIR" | awk 'NR == 2 { print $2 }') ($SHMDIR)"
echo "peers: $(gzip --version | head -1), $(pigz --version 2>&1), makeself $(makeself --version | sed 's/.* //'), libdeflate $(dpkg-query -W -f '${Version}' libdeflate-tools)"

# The setup programs: the largest made from the corpus, the others its first bytes (the corpus
# is made in order, so a shorter one is the same as a prefix). Each with a zlib stream and a
# gzip file of the same deflate data at level 9, and a makeself archive. Files already made
# are reused: delete the work folder after changing the corpus.
largest=0
for mib in $SIZES; do [ "$mib" -gt "$largest" ] && largest=$mib; done
if [ ! -f "$WORK/program-$largest.bin" ]; then
  echo "making a $largest MiB setup program from this machine's binaries and text ..."
  "$tool" program $((largest * 1048576)) "$BENCH/bench-noop" "$WORK/program-$largest.bin.part"
  mv "$WORK/program-$largest.bin.part.sources" "$WORK/program-$largest.bin.sources"
  mv "$WORK/program-$largest.bin.part" "$WORK/program-$largest.bin"
fi
for mib in $SIZES; do
  program=$WORK/program-$mib.bin
  if [ ! -f "$program" ]; then
    head -c $((mib * 1048576)) "$WORK/program-$largest.bin" >"$program.part"
    chmod 755 "$program.part"
    mv "$program.part" "$program"
  fi
  for kind in z gz; do
    if [ ! -f "$program.$kind" ]; then
      "$tool" compress "$program" "$program.$kind.part" $([ $kind = gz ] && echo gzip)
      mv "$program.$kind.part" "$program.$kind"
    fi
  done
  if [ ! -f "$WORK/makeself-$mib.run" ]; then
    rm -rf "$WORK/makeself-$mib"
    mkdir "$WORK/makeself-$mib"
    cp "$program" "$WORK/makeself-$mib/program.bin"
    makeself --gzip --complevel 9 --quiet "$WORK/makeself-$mib" "$WORK/makeself-$mib.run" Benchmark ./program.bin
    rm -rf "$WORK/makeself-$mib"
  fi
done
echo "setup programs (level 9):"
for mib in $SIZES; do
  echo "  $mib MiB: $(stat -c %s "$WORK/program-$mib.bin") -> $(stat -c %s "$WORK/program-$mib.bin.z") bytes," \
       "$(awk -v a="$(stat -c %s "$WORK/program-$mib.bin")" -v b="$(stat -c %s "$WORK/program-$mib.bin.z")" \
              'BEGIN { printf "%.2fx", a / b }')"
done

# The distribution files carry the loader built now, so they are made afresh every time; one
# carries only the no-op program, for the start latency.
for mib in $SIZES; do
  "$tool" dist "$LOADER" "$WORK/program-$mib.bin" "$WORK/program-$mib.bin.z" "$WORK/setup-$mib.exe"
done
"$tool" compress "$BENCH/bench-noop" "$WORK/noop.z" >/dev/null
"$tool" dist "$LOADER" "$BENCH/bench-noop" "$WORK/noop.z" "$WORK/setup-noop.exe"

rounds_for() { if [ "$1" -lt 16 ]; then echo "$SMALL_ROUNDS"; else echo "$ROUNDS"; fi; }

left_behind() {
  if [ -n "$(ls -A "$1")" ]; then
    echo "LEFT BEHIND in $1:"; ls -la "$1"; exit 1
  fi
}

case " $PARTS " in *" writes "*)
  for dir in "$WORK/tmp" "$SHMDIR/tmp"; do
    echo
    echo "== the write path alone, $largest MiB, on $(df -T "$dir" | awk 'NR == 2 { print $2 }')"
    "$tool" writes "$WORK/program-$largest.bin.z" "$ROUNDS" "$dir"
    echo
    echo "== DecompressData file to file with each write path, $largest MiB, on $(df -T "$dir" | awk 'NR == 2 { print $2 }')"
    "$tool" inflate "$WORK/program-$largest.bin.z" "$ROUNDS" "$dir"
    left_behind "$dir"
  done
esac

case " $PARTS " in *" side "*)
  echo
  echo "== side by side: each a process, TMPDIR and outputs in $WORK/tmp"
  runs=""
  for mib in $SIZES; do runs="$runs $mib:$(rounds_for "$mib")"; done
  # shellcheck disable=SC2086
  "$tool" side "$BENCH" "$WORK" "$WORK/tmp" $runs
  left_behind "$WORK/tmp"
esac

case " $PARTS " in *" start "*)
  cp "$WORK/setup-noop.exe" "$BENCH/bench-noop" "$SHMDIR/"
  for where in "$WORK" "$SHMDIR"; do
    echo
    echo "== start latency, the distribution file and TMPDIR on $(df -T "$where/tmp" | awk 'NR == 2 { print $2 }')"
    cp "$BENCH/bench-noop" "$where/bench-noop.start"
    "$tool" start "$BENCH" "$where/setup-noop.exe" "$where/bench-noop.start" "$where/tmp" "$START_ROUNDS"
    rm "$where/bench-noop.start"
    left_behind "$where/tmp"
  done
esac

case " $PARTS " in *" strace "*)
  echo
  echo "== the writes the kernel sees from one loader run, $largest MiB"
  TMPDIR=$WORK/tmp strace -f -qq -e trace=write,writev -e signal=none -o "$WORK/strace.txt" \
    "$WORK/setup-$largest.exe" /SP- </dev/null
  # Only the temporary file is written; each call's result closes its line.
  awk '/^[0-9]+ +(write|writev)\(/ {
         n = $NF; calls[$2 ~ /^writev/ ? "writev" : "write"]++; bytes += n
         if (n % 4096) odd++
       }
       END { printf "RESULT kernel writes: %d writev and %d write, %d bytes; %d not a whole number of pages\n",
                    calls["writev"], calls["write"], bytes, odd }' "$WORK/strace.txt"
  left_behind "$WORK/tmp"
esac
