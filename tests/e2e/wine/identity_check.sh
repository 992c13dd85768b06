#!/usr/bin/env bash
# A Windows distribution file's own icon and version information, as tools this project did not
# write read them. Setup makes an icon with ImageMagick's convert and icoutils' icotool (three
# bitmaps, 16, 32 and 48 pixels, and a PNG of 256), builds app.exe with it and every version
# option (texts outside ASCII among them), the same again in another folder, plain.exe with none
# of them, and signs app.exe with osslsigncode. The checks: wrestool lists and extracts the icon
# as given; exiftool reads every key as given; Windows itself (identity_probe.exe under Wine:
# GetFileVersionInfoW, VerQueryValueW, ExtractIconExW, LookupIconIdFromDirectoryEx, LoadImageW,
# MapFileAndCheckSumW) reads the version, finds each size and the checksum; osslsigncode signs
# and verifies the icon-carrying file, which then runs as the plain one does; the same inputs
# give the same bytes. Usage: identity_check.sh CHECK, by ctest (CMakeLists.txt beside this file).
. "$(dirname "$0")/wine_check_support.sh"
require wrestool icotool exiftool convert osslsigncode openssl

# The version options, and what each key must read.
company="Ünïcode Ltd 株式会社"
copyright="© 2026 Ünïcode Ltd"
description="Démo «setup»"
product="Démo App"
sizes=(16 32 48 256)

build() {
  "$DISTPACK" build -o "$1" --app-name "$product" --no-prompt --stub "${STUB:?}" --setup "${SETUP:?}" "${@:2}"
}
build_app() {
  build "$1" --icon "$WORK/app.ico" --company "$company" --copyright "$copyright" --description "$description" \
    --file-version 1.2.3.4 --product-version "1.2 beta"
}
probe() { "$WINE" "${PROBE:?}" "$(winpath "$1")" "${sizes[@]}" </dev/null 2>&1 | tr -d '\r'; }

check=$1
[ "$check" = Setup ] || check_folder "$check"
case $check in
  Setup)
    fresh_work
    # A circle with a square in it, at each size: the 256-pixel one stays PNG (--raw).
    for s in "${sizes[@]}"; do
      convert -size "${s}x$s" xc:none -fill "#2a6" -draw "circle $((s / 2)),$((s / 2)) $((s / 2)),1" \
        -fill white -draw "rectangle $((s / 3)),$((s / 3)) $((2 * s / 3)),$((2 * s / 3))" "png32:$WORK/icon-$s.png"
    done
    icotool -c -o "$WORK/app.ico" "$WORK/icon-16.png" "$WORK/icon-32.png" "$WORK/icon-48.png" --raw="$WORK/icon-256.png"
    build_app "$WORK/app.exe"
    mkdir -p "$WORK/again"
    build_app "$WORK/again/app.exe"
    build "$WORK/plain.exe"
    openssl req -x509 -newkey rsa:2048 -nodes -days 1 -subj "/CN=Setup loader test signer" \
      -keyout "$WORK/key.pem" -out "$WORK/cert.pem" 2>/dev/null
    osslsigncode sign -certs "$WORK/cert.pem" -key "$WORK/key.pem" -in "$WORK/app.exe" -out "$WORK/app-signed.exe" >/dev/null
    echo "sizes: plain.exe $(stat -c %s "$WORK/plain.exe") bytes, app.exe $(stat -c %s "$WORK/app.exe") bytes" \
      "(the icon file $(stat -c %s "$WORK/app.ico") bytes)"
    ;;
  WrestoolListsTheResourcesAndExtractsTheIconAsGiven)
    wrestool -l "$WORK/app.exe" >"$dir/list"
    for want in "--type=3 --name=1 " "--type=3 --name=4 " "--type=14 --name=1 " "--type=16 --name=1 " "--type=24 --name=1 "; do
      grep -q -- "^$want" "$dir/list" || fail "wrestool -l lists no $want: $(cat "$dir/list")"
    done
    [ "$(grep -c -- '--type=3 ' "$dir/list")" -eq 4 ] || fail "wrestool -l lists other than 4 icon images: $(cat "$dir/list")"
    # The group rebuilt as an icon file: the given file byte for byte. (wrestool 0.32 writes
    # zero bytes behind it, 16 an image, for a file resource compilers made as well.)
    wrestool -x --type=14 --name=1 "$WORK/app.exe" -o "$dir/extracted.ico"
    given=$(stat -c %s "$WORK/app.ico")
    cmp -n "$given" "$WORK/app.ico" "$dir/extracted.ico" || fail "the extracted icon differs from the given one"
    [ -z "$(tail -c +"$((given + 1))" "$dir/extracted.ico" | tr -d '\0')" ] || fail "the extracted icon holds more than the given one"
    # Each image as given: icotool names where each lies in the given file.
    i=0
    while read -r size offset; do
      i=$((i + 1))
      wrestool -x --raw --type=3 --name="$i" "$WORK/app.exe" >"$dir/image-$i"
      cmp "$dir/image-$i" <(tail -c +"$((offset + 1))" "$WORK/app.ico" | head -c "$size") || fail "image $i differs from the given one"
    done < <(od -An -tu4 -j 6 -w16 -N $((16 * 4)) "$WORK/app.ico" | awk '{ print $3, $4 }')
    [ "$i" -eq 4 ] || fail "the given icon lists $i images, not 4"
    ;;
  ExiftoolReadsEveryVersionKeyAsGiven)
    exiftool -s -s -s -charset UTF8 -CompanyName -FileDescription -FileVersion -LegalCopyright -OriginalFileName \
      -ProductName -ProductVersion -FileVersionNumber -ProductVersionNumber "$WORK/app.exe" >"$dir/app"
    printf '%s\n' "$company" "$description" 1.2.3.4 "$copyright" app.exe "$product" "1.2 beta" 1.2.3.4 1.2.0.0 >"$dir/app.want"
    diff "$dir/app.want" "$dir/app" || fail "exiftool reads other keys in app.exe"
    # Without the options: the product name is the application's, the original name the file's.
    exiftool -s -s -s -charset UTF8 -FileDescription -OriginalFileName -ProductName -CompanyName "$WORK/plain.exe" >"$dir/plain"
    printf '%s\n' "$product Setup" plain.exe "$product" >"$dir/plain.want"
    diff "$dir/plain.want" "$dir/plain" || fail "exiftool reads other keys in plain.exe"
    ;;
  WindowsReadsTheVersionAndLoadsTheIconAtEachSize)
    probe "$WORK/app.exe" >"$dir/app"
    cat >"$dir/app.want" <<WANT
fixed 1.2.3.4 1.2.0.0
translation 0409 04b0
string CompanyName $company
string FileDescription $description
string FileVersion 1.2.3.4
string LegalCopyright $copyright
string OriginalFilename app.exe
string ProductName $product
string ProductVersion 1.2 beta
icons 1
extracted 32x32 16x16
size 16 1 16x16
size 32 2 32x32
size 48 3 48x48
size 256 4 256x256
WANT
    grep -v '^checksum ' "$dir/app" | diff "$dir/app.want" - || fail "Windows reads other findings in app.exe"
    probe "$WORK/plain.exe" >"$dir/plain"
    grep -qx "icons 0" "$dir/plain" || fail "plain.exe carries an icon: $(grep '^icons' "$dir/plain")"
    grep -qx "string ProductName $product" "$dir/plain" || fail "plain.exe's product name: $(grep ProductName "$dir/plain")"
    # The checksum in the header is the one the system computes, for the whole file.
    for name in app plain; do
      read -r _ header computed < <(grep '^checksum ' "$dir/$name")
      [ -n "${header:-}" ] && [ "$header" = "$computed" ] || fail "$name.exe's checksum: header ${header:-none}, computed ${computed:-none}"
    done
    ;;
  OsslsigncodeSignsAndVerifiesTheIconCarryingFile)
    osslsigncode verify -CAfile "$WORK/cert.pem" "$WORK/app-signed.exe" >"$dir/verify" 2>&1 ||
      fail "osslsigncode does not verify app-signed.exe: $(tail -3 "$dir/verify")"
    "$DISTPACK" inspect "$WORK/app-signed.exe" >"$dir/inspect" || fail "distpack inspect rejects app-signed.exe: $(cat "$dir/inspect")"
    grep -q "^  icon 1: 16x16 32 bits, 32x32 32 bits, 48x48 32 bits, 256x256 32 bits$" "$dir/inspect" ||
      fail "distpack inspect lists another icon: $(grep icon "$dir/inspect")"
    ;;
  TheSignedIconCarryingFileRunsAsThePlainOne)
    for name in plain app app-signed; do run_under_wine "$name" "$WORK/$name.exe" /x "a b" & done
    wait
    for name in plain app app-signed; do
      f=$WORK/$name.exe
      status=$(cat "$dir/$name.status")
      [ "$status" -eq 5 ] || fail "$name.exe: exit $status, not the setup program's 5"
      expected=" /SL $(winpath "$f") $(field "$f" Offset0) $(field "$f" Offset1) /x \"a b\""
      line=$(sed -n 2p "$dir/$name.record" 2>/dev/null)
      [[ "$line" == *"$expected" ]] || fail "$name.exe: the setup program got [$line], not [...$expected]"
    done
    ;;
  TheSameInputsGiveTheSameBytes)
    cmp "$WORK/app.exe" "$WORK/again/app.exe" || fail "two builds of app.exe with the same inputs differ"
    ;;
  *)
    echo "identity_check.sh: no check $check" >&2
    exit 2
    ;;
esac
end_check
