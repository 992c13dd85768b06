#!/usr/bin/env bash
# Signed Windows distribution files. Setup makes a throwaway certificate and signs files that
# distpack built with osslsigncode: one signed, one doubly signed (-nest), and signed files of
# every size modulo 8 (each with its own padding before the certificate table); then damages
# two after signing, a byte appended and a payload byte flipped (which breaks the signature
# too). The checks verify them with osslsigncode, have distpack inspect agree with each, and run
# them with loader.exe under Wine: the signed ones run their setup program with the exact
# command line and pass its exit code on, the damaged ones give the corrupted-files box (exit 1,
# nothing run). Usage: signing_check.sh CHECK, by ctest (CMakeLists.txt beside this file).
. "$(dirname "$0")/wine_check_support.sh"
require osslsigncode openssl

signed=(signed nested signed-0 signed-1 signed-2 signed-3 signed-4 signed-5 signed-6 signed-7)
damaged=(appended flipped)

# sign IN OUT [osslsigncode options]
sign() {
  local in=$1 out=$2
  shift 2
  osslsigncode sign "$@" -certs "$WORK/cert.pem" -key "$WORK/key.pem" -in "$in" -out "$out" >/dev/null
}
# The certificate is its own authority.
verify() { osslsigncode verify -CAfile "$WORK/cert.pem" "$1" 2>&1; }
build() {
  "$DISTPACK" build -o "$1" --app-name "Signed demo" --no-prompt --stub "${STUB:?}" --setup "${SETUP:?}" "${@:2}"
}

check=$1
[ "$check" = Setup ] || check_folder "$check"
case $check in
  Setup)
    fresh_work
    openssl req -x509 -newkey rsa:2048 -nodes -days 1 -subj "/CN=Setup loader test signer" \
      -keyout "$WORK/key.pem" -out "$WORK/cert.pem" 2>/dev/null
    build "$WORK/dist.exe"
    sign "$WORK/dist.exe" "$WORK/signed.exe"
    sign "$WORK/signed.exe" "$WORK/nested.exe" -nest
    # File data of 0 to 7 bytes: distribution files of every size modulo 8.
    residues=""
    for n in 0 1 2 3 4 5 6 7; do
      head -c "$n" /dev/zero | tr '\0' 'd' >"$WORK/data-$n"
      build "$WORK/size-$n.exe" --file-data "$WORK/data-$n"
      residues+="$(($(stat -c %s "$WORK/size-$n.exe") % 8))"
      sign "$WORK/size-$n.exe" "$WORK/signed-$n.exe"
    done
    echo "the sizes modulo 8: $residues"
    [ "$(echo "$residues" | fold -w1 | sort -u | wc -l)" -eq 8 ] || fail "the sizes modulo 8 were $residues, not each value"
    # A setup program on the library, behind the Windows stub, unsigned and signed.
    head -c 70000 /dev/urandom >"$WORK/reader-data"
    "$DISTPACK" build -o "$WORK/reader.exe" --app-name "Reader" --no-prompt --stub "${STUB:?}" --setup "${READER:?}" \
      --file-data "$WORK/reader-data" --string 2=second
    sign "$WORK/reader.exe" "$WORK/reader-signed.exe"
    cp "$WORK/signed.exe" "$WORK/appended.exe"
    printf 'x' >>"$WORK/appended.exe"
    cp "$WORK/signed.exe" "$WORK/flipped.exe"
    at=$(($(field "$WORK/signed.exe" OffsetEXE) + 100))
    byte=$(od -An -tu1 -j "$at" -N1 "$WORK/flipped.exe" | tr -d ' ')
    printf "$(printf '\\%03o' $((byte ^ 0x40)))" | dd of="$WORK/flipped.exe" bs=1 seek="$at" conv=notrunc status=none
    ;;
  OsslsigncodeVerifiesEverySignedFile)
    for name in "${signed[@]}"; do
      [ "$name" = nested ] && continue
      verify "$WORK/$name.exe" >"$dir/$name.txt" || fail "osslsigncode does not verify $name.exe: $(tail -3 "$dir/$name.txt")"
    done
    verify "$WORK/nested.exe" >"$dir/nested.txt" || true
    grep -q "Number of verified signatures: 2" "$dir/nested.txt" ||
      fail "osslsigncode does not verify both signatures of nested.exe: $(tail -3 "$dir/nested.txt")"
    ;;
  OsslsigncodeRefusesAFlippedByte)
    if verify "$WORK/flipped.exe" >/dev/null; then fail "osslsigncode verifies flipped.exe"; fi
    ;;
  InspectAcceptsEverySignedFile)
    for name in "${signed[@]}"; do
      "$DISTPACK" inspect "$WORK/$name.exe" >"$dir/$name.txt" || fail "distpack inspect rejects $name.exe: $(cat "$dir/$name.txt")"
    done
    # The stub's mark, in a file signed twice as in one never signed.
    grep -q "^  mark: setup loader " "$dir/nested.txt" || fail "distpack inspect finds no mark in nested.exe"
    end=$(stat -c %s "$WORK/dist.exe")
    grep -q "closes the file; the distribution file ends at $end," "$dir/signed.txt" ||
      fail "distpack inspect does not end signed.exe where dist.exe ended"
    ;;
  InspectRefusesDamageAfterSigning)
    for name in "${damaged[@]}"; do
      if "$DISTPACK" inspect "$WORK/$name.exe" >/dev/null 2>&1; then fail "distpack inspect passes $name.exe"; fi
    done
    ;;
  SignedFilesRunTheirSetupProgram)
    # All at once: the wineserver is up.
    for name in "${signed[@]}"; do run_under_wine "$name" "$WORK/$name.exe" /x "a b" & done
    wait
    for name in "${signed[@]}"; do
      f="$WORK/$name.exe"
      status=$(cat "$dir/$name.status")
      [ "$status" -eq 5 ] || fail "$name.exe: exit $status, not the setup program's 5"
      # record_setup writes four lines a run.
      [ "$(wc -l 2>/dev/null <"$dir/$name.record")" = 4 ] || fail "$name.exe: the setup program did not run once"
      expected=" /SL $(winpath "$f") $(field "$f" Offset0) $(field "$f" Offset1) /x \"a b\""
      line=$(sed -n 2p "$dir/$name.record" 2>/dev/null)
      [[ "$line" == *"$expected" ]] || fail "$name.exe: the setup program got [$line], not [...$expected]"
    done
    ;;
  DamageAfterSigningIsRefused)
    for name in "${damaged[@]}"; do run_under_wine "$name" "$WORK/$name.exe" /x "a b" & done
    wait
    for name in "${damaged[@]}"; do
      status=$(cat "$dir/$name.status")
      [ "$status" -eq 1 ] || fail "$name.exe: exit $status, not the error box's 1"
      [ ! -e "$dir/$name.record" ] || fail "$name.exe: the setup program ran"
    done
    ;;
  TheSetupProgramReadsItsDataFromAnUnsignedAndASignedFile)
    # It reads the file the loader handed over, the setup header's six strings, no block behind
    # it, and the whole file-data area, from behind the certificate table as from a file without.
    for name in reader reader-signed; do
      status=0
      # A name relative to the folder it runs in: the whole command line holds 255 characters.
      (cd "$dir" && "$WINE" "$WORK/$name.exe" "/OUT=$name.copy" /HEADER </dev/null >"$dir/$name.txt" 2>&1) || status=$?
      [ "$status" -eq 0 ] || fail "$name.exe: exit $status: $(tail -3 "$dir/$name.txt")"
      cmp "$WORK/reader-data" "$dir/$name.copy" || fail "$name.exe: the setup program read other file data"
      printf 'handed over\nReader\nsecond\n\n\n\n\n' | cmp - "$dir/$name.copy.header" ||
        fail "$name.exe: the setup program read: $(cat "$dir/$name.copy.header")"
    done
    ;;
  *)
    echo "signing_check.sh: no check $check" >&2
    exit 2
    ;;
esac
end_check
