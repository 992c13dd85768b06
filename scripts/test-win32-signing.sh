#!/usr/bin/env bash
# Signed Windows distribution files under Wine. Makes a throwaway certificate, signs files that
# distpack built with osslsigncode and verifies them, then runs them with loader.exe under
# Wine: a signed file and a doubly signed one (-nest) run their setup program with the exact
# command line and pass its exit code on, as do signed files of every size modulo 8 (each
# with its own padding before the certificate table); a byte appended after signing, or a
# payload byte flipped (which breaks the signature too), gives the corrupted-files box: exit 1,
# nothing run. distpack inspect agrees with each. Run by scripts/test-win32.sh once its Wine
# prefix is up: usage: test-win32-signing.sh DISTPACK
set -euo pipefail
. "$(dirname "$0")/wine-env.sh"
cd "$(dirname "$0")/.."
scripts/ensure-packages.sh osslsigncode openssl
find_wine
distpack=$1
if [ -z "${WINEPREFIX:-}" ]; then
  echo "test-win32-signing.sh: run by scripts/test-win32.sh, in its Wine prefix" >&2
  exit 2
fi
echo "=== signed distribution files (osslsigncode), run under Wine ==="

work=$(mktemp -d "$PWD/build/mingw/signing-XXXXXX")
trap 'rm -rf "$work"' EXIT
fail() {
  echo "FAILED: $*"
  exit 1
}

openssl req -x509 -newkey rsa:2048 -nodes -days 1 -subj "/CN=Setup loader test signer" \
  -keyout "$work/key.pem" -out "$work/cert.pem" 2>/dev/null
# sign IN OUT [osslsigncode options]
sign() {
  local in=$1 out=$2
  shift 2
  osslsigncode sign "$@" -certs "$work/cert.pem" -key "$work/key.pem" -in "$in" -out "$out" >/dev/null
}
# The certificate is its own authority.
verifies() { osslsigncode verify -CAfile "$work/cert.pem" "$1" >/dev/null 2>&1; }
build() {
  "$distpack" build -o "$1" --app-name "Signed demo" --no-prompt --stub build/mingw/loader/loader.exe \
    --setup build/mingw/tests/win32/record_setup.exe "${@:2}"
}
# A field of the offset table as distpack inspect lists it.
field() { "$distpack" inspect "$1" | awk -v name="$2" '$1 == name { print $2; exit }'; }

build "$work/dist.exe"
sign "$work/dist.exe" "$work/signed.exe"
verifies "$work/signed.exe" || fail "osslsigncode does not verify signed.exe"
sign "$work/signed.exe" "$work/nested.exe" -nest
osslsigncode verify -CAfile "$work/cert.pem" "$work/nested.exe" 2>&1 | grep -q "Number of verified signatures: 2" ||
  fail "osslsigncode does not verify both signatures of nested.exe"
runs=(signed nested)
# File data of 0 to 7 bytes: distribution files of every size modulo 8.
residues=""
for n in 0 1 2 3 4 5 6 7; do
  head -c "$n" /dev/zero | tr '\0' 'd' >"$work/data-$n"
  build "$work/size-$n.exe" --file-data "$work/data-$n"
  residues+="$(($(stat -c %s "$work/size-$n.exe") % 8))"
  sign "$work/size-$n.exe" "$work/signed-$n.exe"
  verifies "$work/signed-$n.exe" || fail "osslsigncode does not verify signed-$n.exe"
  runs+=("signed-$n")
done
[ "$(echo "$residues" | fold -w1 | sort -u | wc -l)" -eq 8 ] || fail "the sizes modulo 8 were $residues, not each value"

cp "$work/signed.exe" "$work/appended.exe"
printf 'x' >>"$work/appended.exe"
cp "$work/signed.exe" "$work/flipped.exe"
at=$(($(field "$work/signed.exe" OffsetEXE) + 100))
byte=$(od -An -tu1 -j "$at" -N1 "$work/flipped.exe" | tr -d ' ')
printf "$(printf '\\%03o' $((byte ^ 0x40)))" | dd of="$work/flipped.exe" bs=1 seek="$at" conv=notrunc status=none
verifies "$work/flipped.exe" && fail "osslsigncode verifies flipped.exe"
refusals=(appended flipped)

for name in "${runs[@]}"; do "$distpack" inspect "$work/$name.exe" >/dev/null || fail "distpack inspect rejects $name.exe"; done
# The stub's mark is found in a signed file as in an unsigned one.
"$distpack" inspect "$work/nested.exe" | grep -q "^  mark: setup loader " || fail "distpack inspect finds no mark in nested.exe"
end=$(stat -c %s "$work/dist.exe")
"$distpack" inspect "$work/signed.exe" | grep -q "closes the file; the distribution file ends at $end," ||
  fail "distpack inspect does not end signed.exe where dist.exe ended"
for name in "${refusals[@]}"; do
  if "$distpack" inspect "$work/$name.exe" >/dev/null 2>&1; then fail "distpack inspect passes $name.exe"; fi
done

# All at once: the wineserver is already up.
for name in "${runs[@]}" "${refusals[@]}"; do
  (
    status=0
    LOADER_TEST_RECORD=$(winpath "$work/$name.record") LOADER_TEST_EXIT=5 "$wine" "$work/$name.exe" /x "a b" \
      </dev/null >/dev/null 2>&1 || status=$?
    echo "$status" >"$work/$name.status"
  ) &
done
wait

for name in "${runs[@]}"; do
  f="$work/$name.exe"
  status=$(cat "$work/$name.status")
  [ "$status" -eq 5 ] || fail "$name.exe: exit $status, not the setup program's 5"
  # record_setup writes four lines a run.
  [ "$(wc -l <"$work/$name.record")" -eq 4 ] || fail "$name.exe: the setup program did not run once"
  expected=" /SL $(winpath "$f") $(field "$f" Offset0) $(field "$f" Offset1) /x \"a b\""
  line=$(sed -n 2p "$work/$name.record")
  [[ "$line" == *"$expected" ]] || fail "$name.exe: the setup program got [$line], not [...$expected]"
done
for name in "${refusals[@]}"; do
  status=$(cat "$work/$name.status")
  [ "$status" -eq 1 ] || fail "$name.exe: exit $status, not the error box's 1"
  [ ! -e "$work/$name.record" ] || fail "$name.exe: the setup program ran"
done
echo "passed: ${#runs[@]} signed files ran (sizes modulo 8: $residues), ${#refusals[@]} damaged after signing were refused"
