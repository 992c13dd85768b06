#!/bin/sh
# The size of every stub, and of its parts from the link map that its link writes beside it
# (<stub>.map): the C library, the C++ runtime, the unwinder, zlib, the project's own code, and
# so on. Prints one Markdown table (bench/README.md holds the last one). With --check, exits 1
# when a stub is larger than its budget in bench/stub-budgets.txt; a size is no timed test, so
# CI runs this (scripts/test.sh).
#
#   bench/stub-size.sh [--check] [BUILD...]     BUILD: build trees, default build/release,
#                                                build/aarch64 and build/mingw (those that exist)
set -eu
cd "$(dirname "$0")/.."
budgets=bench/stub-budgets.txt

check=0
if [ "${1:-}" = --check ]; then check=1; shift; fi
[ $# -gt 0 ] || set -- build/release build/aarch64 build/mingw

# The parts of one link map: input sections that went into the file (not .bss, which takes no
# room in it), summed by the part their file belongs to. Prints "part bytes" lines.
parts() {
  awk '
    function hex(s,   i, v) {
      v = 0; s = tolower(substr(s, 3))
      for (i = 1; i <= length(s); i++) v = v * 16 + index("0123456789abcdef", substr(s, i, 1)) - 1
      return v
    }
    function part(f) {
      if (f ~ /\/libc\.a|libmsvcrt|libmingw32\.a|libmingwex\.a|libmoldname/) return "C library"
      if (f ~ /libsupc\+\+\.a|libstdc\+\+\.a/) return "C++ runtime"
      if (f ~ /libgcc_eh\.a/) return "unwinder"
      if (f ~ /libgcc\.a/) return "libgcc"
      if (f ~ /libz\.a|libstub_zlib\.a/) return "zlib"
      if (f ~ /lib(kernel32|user32|advapi32|gdi32|comctl32|shell32|ntdll)\.a|^dll$/) return "Windows imports"
      if (f ~ /\.res$/) return "resources"
      if (f ~ /crt[0-9a-zA-Z]*\.o$/) return "start files"
      return "own code"
    }
    /^Linker script and memory map/ { on = 1; next }
    !on { next }
    /^ \.[^ ]+ *$/ { pending = $1; next }
    {
      if (pending != "" && $1 ~ /^0x/) { name = pending; size = $2; file = $3 }
      else if ($1 ~ /^\./ && $2 ~ /^0x/ && $3 ~ /^0x/) { name = $1; size = $3; file = $4 }
      else { pending = ""; next }
      pending = ""
      if (file == "" || name ~ /^\.(bss|tbss|comment|debug|note\.GNU-stack|gnu\.lto)/) next
      n = hex(size)
      if (n > 0) { sub(/\(.*/, "", file); sum[part(file)] += n }
    }
    END { for (p in sum) print p "\t" sum[p] }
  ' "$1"
}

columns="own code|zlib|C library|C++ runtime|unwinder|libgcc|start files|Windows imports|resources"
printf '| stub | bytes | budget |'
echo "$columns" | tr '|' '\n' | while IFS= read -r c; do printf ' %s |' "$c"; done
printf ' headers, tables, padding |\n|---|---|---|'
echo "$columns" | tr '|' '\n' | while IFS= read -r c; do printf -- '---|'; done
printf -- '---|\n'

over=0
for build in "$@"; do
  [ -d "$build" ] || continue
  for stub in "$build/loader/loader" "$build/loader/loader.exe"; do
    [ -f "$stub" ] || continue
    name=$(basename "$build")/$(basename "$stub")
    size=$(stat -c %s "$stub")
    budget=$(awk -v n="$name" '$1 == n { print $2 }' "$budgets")
    [ -n "$budget" ] || { echo "stub-size.sh: no budget for $name in $budgets" >&2; exit 2; }
    [ -f "$stub.map" ] || { echo "stub-size.sh: no link map $stub.map" >&2; exit 2; }
    table=$(parts "$stub.map")
    printf '| %s | %s | %s |' "$name" "$size" "$budget"
    counted=0
    for c in $(echo "$columns" | tr ' |' '_ '); do
      c=$(echo "$c" | tr _ ' ')
      n=$(printf '%s\n' "$table" | awk -F '\t' -v c="$c" '$1 == c { print $2 }')
      printf ' %s |' "${n:-–}"
      counted=$((counted + ${n:-0}))
    done
    printf ' %s |\n' $((size - counted))
    if [ "$size" -gt "$budget" ]; then
      echo "OVER BUDGET: $name is $size bytes, its budget $budget ($budgets)" >&2
      over=1
    fi
  done
done
[ "$check" -eq 0 ] || [ "$over" -eq 0 ] || exit 1
