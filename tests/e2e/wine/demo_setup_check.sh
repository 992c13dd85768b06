#!/usr/bin/env bash
# demo-setup.exe under Wine, as a user gets it: the native distpack ($DISTPACK) packs a tree with
# loader.exe ($STUB) and demo-setup.exe ($DEMO_SETUP), and the distribution file installs it. The
# tree holds nested folders, an empty file and an empty folder, and names in Cyrillic and CJK;
# what is installed must be the tree, name for name and byte for byte, from the file as built
# and signed. A damaged file, a name Windows cannot hold and a link in the target install
# nothing. Usage: demo_setup_check.sh
# CHECK, by ctest (CMakeLists.txt beside this file).
. "$(dirname "$0")/wine_check_support.sh"
require "${DEMO_SETUP:?}" "${WRITE_FILES:?}"

app="Демо 日本"
tree=$WORK/tree

# build OUT TREE [distpack options]: TREE packed for demo-setup.exe behind loader.exe.
build() {
  "$DISTPACK" build -o "$1" --app-name "$app" --no-prompt --stub "${STUB:?}" --setup "$DEMO_SETUP" --files "$2" "${@:3}"
}

# install NAME FILE ARG...: runs the distribution file under Wine from $dir; its exit code goes
# into $dir/NAME.status. (The loader's command line holds 255 characters, the temporary file's
# path and the distribution file's included: the target is named from $dir.)
install() {
  local name=$1 file=$2 status=0
  shift 2
  (cd "$dir" && "$WINE" "$file" "$@" </dev/null >"$dir/$name.out" 2>&1) || status=$?
  echo "$status" >"$dir/$name.status"
}

# demo_setup NAME FILE ARG...: demo-setup.exe started directly with the command line the loader
# gives it, for its messages; its exit code goes into $dir/NAME.status, its lines into NAME.out.
demo_setup() {
  local name=$1 file=$2 status=0
  shift 2
  "$WINE" "$DEMO_SETUP" /SL "$(winpath "$file")" "$(field "$file" Offset0)" "$(field "$file" Offset1)" "$@" \
    </dev/null >"$dir/$name.out" 2>&1 || status=$?
  tr -d '\r' <"$dir/$name.out" >"$dir/$name.txt"
  echo "$status" >"$dir/$name.status"
}

# same_tree INSTALLED: the tree's names (every folder and file) and bytes, and nothing more.
same_tree() {
  diff <(cd "$tree" && find . | LC_ALL=C sort) <(cd "$1" && find . | LC_ALL=C sort) >"$dir/names.diff" ||
    fail "$1 holds other names than the tree: $(cat "$dir/names.diff")"
  diff -r "$tree" "$1" >"$dir/bytes.diff" || fail "$1 holds other bytes than the tree: $(cat "$dir/bytes.diff")"
}

check=$1
[ "$check" = Setup ] || check_folder "$check"
case $check in
  Setup)
    fresh_work
    mkdir -p "$tree/sub/deeper/deepest" "$tree/empty folder" "$tree/Папка" "$tree/日本語"
    echo "top" >"$tree/top.txt"
    : >"$tree/empty"
    echo "leaf" >"$tree/sub/deeper/deepest/leaf.txt"
    seq 1 100000 >"$tree/sub/big.txt"
    echo "файл" >"$tree/Папка/файл.txt"
    echo "文書" >"$tree/日本語/文書.txt"
    build "$WORK/setup.exe" "$tree"
    mkdir -p "$WORK/Папка 日本"
    cp "$WORK/setup.exe" "$WORK/Папка 日本/setup.exe"
    # The file-data area ends where the setup program begins: its last byte is the last file's.
    cp "$WORK/setup.exe" "$WORK/damaged.exe"
    at=$(($(field "$WORK/setup.exe" OffsetEXE) - 1))
    byte=$(od -An -tu1 -j "$at" -N1 "$WORK/damaged.exe" | tr -d ' ')
    printf "$(printf '\\%03o' $((byte ^ 0x40)))" | dd of="$WORK/damaged.exe" bs=1 seek="$at" conv=notrunc status=none
    # Names that Windows would take for something else, each in a list of its own beside a
    # sound one; written by the fixtures' writer, since distpack packs none of them for Windows.
    n=0
    for name in "sub/nul.txt" "COM1" "a:b" "trailing." "what?"; do
      n=$((n + 1))
      "$WRITE_FILES" "$WORK/hostile-$n.exe" "$STUB" "$DEMO_SETUP" "$name" zz.txt
      echo "$name" >"$WORK/hostile-$n.name"
    done
    ;;
  TheTreeInstallsExactly)
    install run "$WORK/setup.exe" /DIR=installed
    [ "$(cat "$dir/run.status")" -eq 0 ] || fail "exit $(cat "$dir/run.status"), not 0: $(cat "$dir/run.out")"
    same_tree "$dir/installed"
    ;;
  FromAFolderInCyrillicAndCjkIntoOneItInstallsExactly)
    # The loader hands the path on in UTF-8; demo-setup takes it, and the target's, through the
    # wide calls.
    install run "$WORK/Папка 日本/setup.exe" "/DIR=Установка 日本"
    [ "$(cat "$dir/run.status")" -eq 0 ] || fail "exit $(cat "$dir/run.status"), not 0: $(cat "$dir/run.out")"
    same_tree "$dir/Установка 日本"
    ;;
  WithoutDirAFolderNamedAfterTheApplicationIsMade)
    install run "$WORK/setup.exe"
    [ "$(cat "$dir/run.status")" -eq 0 ] || fail "exit $(cat "$dir/run.status"), not 0: $(cat "$dir/run.out")"
    same_tree "$dir/$app"
    demo_setup again "$WORK/setup.exe"
    [ "$(cat "$dir/again.status")" -eq 3 ] && grep -q "already exists; choose a folder with /DIR=PATH" "$dir/again.txt" ||
      fail "a second run exits $(cat "$dir/again.status"): $(cat "$dir/again.txt")"
    same_tree "$dir/$app"
    ;;
  TheLinesNameWhatWasInstalled)
    demo_setup run "$WORK/setup.exe" "/DIR=$(winpath "$dir/installed")"
    [ "$(cat "$dir/run.status")" -eq 0 ] || fail "exit $(cat "$dir/run.status"): $(cat "$dir/run.txt")"
    for line in "  file   Папка/файл.txt (9 bytes)" "  folder 日本語/" "  file   empty (0 bytes)" \
      "demo-setup: installed 6 files and 6 folders ($(cat "$tree"/top.txt "$tree"/sub/deeper/deepest/leaf.txt \
        "$tree"/sub/big.txt "$tree"/Папка/файл.txt "$tree"/日本語/文書.txt | wc -c) bytes) into $(winpath "$dir/installed")"; do
      grep -qxF "$line" "$dir/run.txt" || fail "no line \"$line\" in: $(cat "$dir/run.txt")"
    done
    ;;
  ASignedFileInstallsTheSameTree)
    # Signed after distpack built it: demo-setup finds its data behind the certificate table as
    # the loader does.
    require osslsigncode openssl
    openssl req -x509 -newkey rsa:2048 -nodes -days 1 -subj "/CN=Setup loader test signer" \
      -keyout "$dir/key.pem" -out "$dir/cert.pem" 2>/dev/null
    osslsigncode sign -certs "$dir/cert.pem" -key "$dir/key.pem" -in "$WORK/setup.exe" -out "$dir/signed.exe" >/dev/null
    [ "$(stat -c %s "$dir/signed.exe")" -gt "$(stat -c %s "$WORK/setup.exe")" ] || fail "osslsigncode added nothing"
    install run "$dir/signed.exe" /DIR=installed
    [ "$(cat "$dir/run.status")" -eq 0 ] || fail "exit $(cat "$dir/run.status"), not 0: $(cat "$dir/run.out")"
    same_tree "$dir/installed"
    ;;
  ADamagedFileInstallsNothing)
    install run "$WORK/damaged.exe" /DIR=installed
    [ "$(cat "$dir/run.status")" -eq 3 ] || fail "exit $(cat "$dir/run.status"), not demo-setup's 3"
    [ ! -e "$dir/installed" ] || fail "the damaged file left $(cd "$dir" && find installed)"
    demo_setup direct "$WORK/damaged.exe" "/DIR=$(winpath "$dir/installed")"
    grep -q "do not match their checksum\|damaged" "$dir/direct.txt" || fail "demo-setup says: $(cat "$dir/direct.txt")"
    [ ! -e "$dir/installed" ] || fail "the damaged file left $(cd "$dir" && find installed)"
    ;;
  NamesWindowsCannotHoldInstallNothing)
    for file in "$WORK"/hostile-*.exe; do
      name=$(cat "${file%.exe}.name")
      install run "$file" /DIR=installed
      [ "$(cat "$dir/run.status")" -eq 3 ] || fail "$name: exit $(cat "$dir/run.status"), not 3"
      [ ! -e "$dir/installed" ] || fail "$name: left $(cd "$dir" && find installed)"
      demo_setup direct "$file" "/DIR=$(winpath "$dir/installed")"
      grep -qF "Windows cannot hold as it stands: \"${name##*/}\"" "$dir/direct.txt" ||
        fail "$name: demo-setup says: $(cat "$dir/direct.txt")"
      [ ! -e "$dir/installed" ] || fail "$name: left $(cd "$dir" && find installed)"
    done
    ;;
  ALinkInTheTargetIsNotWrittenThrough)
    # A Unix symbolic link, which Wine lists as a reparse point (as Windows lists a junction)
    # but opens as what it leads to: found either way, by the entry's attributes or by the path
    # the system gives what was opened.
    mkdir -p "$dir/installed" "$dir/outside"
    ln -s "$dir/outside" "$dir/installed/sub"
    demo_setup run "$WORK/setup.exe" "/DIR=$(winpath "$dir/installed")"
    [ "$(cat "$dir/run.status")" -eq 3 ] || fail "exit $(cat "$dir/run.status"), not 3: $(cat "$dir/run.txt")"
    grep -Eq 'installed\\sub (is a link|leads to .*outside, not to the entry).* nothing is written through it' "$dir/run.txt" ||
      fail "demo-setup says: $(cat "$dir/run.txt")"
    [ -z "$(ls -A "$dir/outside")" ] || fail "written through the link: $(ls -A "$dir/outside")"
    [ "$(cd "$dir/installed" && find . | LC_ALL=C sort | tr '\n' ' ')" = ". ./sub " ] ||
      fail "the target holds $(cd "$dir/installed" && find .)"
    ;;
  *)
    echo "demo_setup_check.sh: no check $check" >&2
    exit 2
    ;;
esac
end_check
