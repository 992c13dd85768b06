#!/bin/sh
# Writes steering_ranges.inc beside this script from the Unicode Character Database: the
# characters whose general category is Cc (controls), Cf (format characters), Zl or Zp (the
# line and paragraph separators), merged into ranges of consecutive code points. Debian's
# unicode-data package holds the database; give another folder as the first argument.
#
#   runtime/text/make_steering_ranges.sh [/usr/share/unicode]
set -eu
ucd=${1:-/usr/share/unicode}
out=$(dirname "$0")/steering_ranges.inc
data=$ucd/UnicodeData.txt
[ -r "$data" ] || { echo "make_steering_ranges.sh: no $data (apt-get install unicode-data)" >&2; exit 1; }
# The version, from the first line of DerivedAge.txt ("# DerivedAge-15.0.0.txt").
version=$(sed -n '1s/^# DerivedAge-\(.*\)\.txt.*/\1/p' "$ucd/DerivedAge.txt" 2>/dev/null || true)
[ -n "$version" ] || version=unknown
tmp=$out.tmp
{
  echo "// Made by make_steering_ranges.sh from UnicodeData.txt of Unicode $version; do not edit."
  echo "// The code points of the general categories Cc, Cf, Zl and Zp, as ranges {first, last}."
  # A "<..., First>" line and its "<..., Last>" line stand for every code point between them.
  awk -F';' '
    # mawk has no strtonum.
    function hex(s,   n, i) {
      n = 0
      for (i = 1; i <= length(s); i++) n = n * 16 + index("0123456789ABCDEF", toupper(substr(s, i, 1))) - 1
      return n
    }
    function emit() { if (have) printf "{0x%04X, 0x%04X},\n", lo, hi }
    function add(a, b) {
      if (have && a == hi + 1) { hi = b; return }
      emit(); lo = a; hi = b; have = 1
    }
    {
      cp = hex($1)
      if ($2 ~ /, First>$/) { first = cp; next }
      from = ($2 ~ /, Last>$/) ? first : cp
      if ($3 == "Cc" || $3 == "Cf" || $3 == "Zl" || $3 == "Zp") add(from, cp)
    }
    END { emit() }
  ' "$data"
} >"$tmp"
mv "$tmp" "$out"
echo "wrote $out (Unicode $version)"
