#!/usr/bin/env bash
# The installed product, as its users get it: cmake --install into a fresh prefix (then moved,
# since an install must work wherever its prefix goes), the Windows stub added from the mingw
# build and the 64-bit ARM stub from the aarch64 build, distpack --help, --version and its
# manual page, and the consumer project of tests/consumer built against the prefix with
# find_package(SetupLoader). Then the Debian package: made with cpack from the release build
# and the stubs of both cross builds, checked with dpkg-deb and lintian, installed with
# dpkg -i, used from /usr by the consumer project, and removed with nothing left behind (this
# part needs root; CI runs as root). Exits nonzero on any failure.
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/lib/build.sh
. scripts/lib/ci.sh
. scripts/lib/packages.sh
# shellcheck disable=SC2046
scripts/ensure-packages.sh $(stage_packages install)

fail() { echo "FAILED: $*" >&2; exit 1; }

release_build
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' build/release/CMakeCache.txt)
[ -n "$version" ] || fail "no project version in build/release/CMakeCache.txt"

work="$PWD/build/install-test"
rm -rf "$work"
mkdir -p "$work"

# What the install holds, below the prefix; the deb holds the same under /usr, its manual page
# and changelog compressed, and lintian's overrides.
installed_files="bin/distpack
include/setup_program/setup_file.h
include/setup_program/setup_program.h
lib/cmake/SetupLoader/SetupLoaderConfig.cmake
lib/cmake/SetupLoader/SetupLoaderConfigVersion.cmake
lib/cmake/SetupLoader/SetupLoaderFunctions.cmake
lib/cmake/SetupLoader/SetupLoaderTargets-release.cmake
lib/cmake/SetupLoader/SetupLoaderTargets.cmake
lib/libsetup-program.a
lib/setup-loader/demo-setup
lib/setup-loader/loader
share/doc/setup-loader/FORMAT.md
share/doc/setup-loader/README.md
share/doc/setup-loader/copyright
share/man/man1/distpack.1"

# The consumer project, copied so that the test may touch its files. $1 names the copy and its
# build folder; the rest are cmake's arguments. Builds it and checks both distribution files.
consumer() {
  local name=$1 src="$work/$1-src" bin="$work/$1"
  shift
  cp -a tests/consumer "$src"
  cmake -S "$src" -B "$bin" -G Ninja "$@" >"$work/$name-configure.log" 2>&1 ||
    { cat "$work/$name-configure.log"; fail "configuring the consumer project"; }
  cmake --build "$bin" >"$work/$name-build.log" 2>&1 || { cat "$work/$name-build.log"; fail "building the consumer project"; }
  run_consumer "$src" "$bin"
}

# Runs the consumer's two distribution files and checks what they installed and carry.
run_consumer() {
  local src=$1 bin=$2
  rm -rf "$bin/notes.copy" "$bin/notes.copy.header" "$bin/installed"
  # NO_PROMPT: no answer is needed.
  "$bin/out/notes-setup" "/OUT=$bin/notes.copy" </dev/null || fail "notes-setup exited $?"
  cmp "$src/notes.txt" "$bin/notes.copy" || fail "notes-setup copied other bytes"
  # Through the library: the file the loader handed over, its header's strings, no block behind.
  "$bin/out/notes-setup" "/OUT=$bin/notes.copy" /HEADER </dev/null || fail "notes-setup /HEADER exited $?"
  printf 'handed over\nNotes "quoted"; $HOME & co\nsecond; string\n\n\n\nsixth\n' | cmp - "$bin/notes.copy.header" ||
    fail "notes-setup read another header: $(cat "$bin/notes.copy.header")"
  # The library's C interface, the README's example.
  "$bin/c-notes-setup.run" </dev/null >"$bin/c-notes.txt" || fail "c-notes-setup.run exited $?"
  printf 'installing Notes in C\nfile data begins with "Notes for the c"\n' | cmp - "$bin/c-notes.txt" ||
    fail "c-notes-setup.run says: $(cat "$bin/c-notes.txt")"
  # The texts reached the setup header as they stand, quotes, ";" and "$" included.
  distpack inspect --json "$bin/out/notes-setup" |
    grep -qF '"strings":["Notes \"quoted\"; $HOME & co","second; string","","","","sixth"]' ||
    fail "notes-setup's setup header holds other texts"
  # The prompt would take the closed input as no: /SP- must skip it.
  "$bin/files-setup.run" /SP- "/DIR=$bin/installed" </dev/null >/dev/null || fail "files-setup.run exited $?"
  diff -r "$src/files" "$bin/installed" || fail "files-setup.run installed other files"
  [ -x "$bin/installed/bin/run.sh" ] || fail "bin/run.sh lost its mode"
}

# Whether the Windows distribution file FILE begins with loader.exe EXE: the same bytes from
# behind the headers up to the resource section, which distpack lays out anew with the file's own
# icon and version information.
same_windows_stub() {
  local exe=$1 file=$2 headers rsrc
  headers=$(x86_64-w64-mingw32-objdump -p "$exe" | awk '$1 == "SizeOfHeaders" { print $2 }')
  rsrc=$(x86_64-w64-mingw32-objdump -h "$exe" | awk '$2 == ".rsrc" { print $6 }')
  [ -n "$headers" ] && [ -n "$rsrc" ] &&
    cmp -s -i "$((16#$headers))" -n "$((16#$rsrc - 16#$headers))" "$exe" "$file"
}

# Builds the consumer again and says whether the two distribution files were written again.
rebuilt() {
  local bin=$1 before after
  before=$(stat -c %y "$bin/out/notes-setup" "$bin/files-setup.run")
  cmake --build "$bin" >"$bin/rebuild.log" 2>&1 || { cat "$bin/rebuild.log"; fail "building the consumer project again"; }
  after=$(stat -c %y "$bin/out/notes-setup" "$bin/files-setup.run")
  local notes=same files=same
  [ "$(sed -n 1p <<<"$before")" = "$(sed -n 1p <<<"$after")" ] || notes=rebuilt
  [ "$(sed -n 2p <<<"$before")" = "$(sed -n 2p <<<"$after")" ] || files=rebuilt
  echo "notes-setup $notes, files-setup $files"
}

echo "=== cmake --install into a fresh prefix, then moved ==="
cmake --install build/release --prefix "$work/staged" >/dev/null
diff <(cd "$work/staged" && find . -type f | sed 's|^\./||' | sort) <(sort <<<"$installed_files") ||
  fail "the install holds other files than these"
# The copyright file names the license, Zlib, with the text of LICENSE, the holder behind the
# copyright line of LICENSE.
copyright="$work/staged/share/doc/setup-loader/copyright"
grep -qx "License: Zlib" "$copyright" || fail "the copyright file names no Zlib license"
# The Linux stubs carry musl: its license stands there too, as the stubs themselves carry it.
grep -qx "License: MIT" "$copyright" || fail "the copyright file names no MIT license (musl)"
diff <(awk '/^License: Zlib$/ { n++; next } n == 2 && /^$/ { exit } n == 2' "$copyright" | sed 's/^ //; s/^\.$//') <(sed '1,2d' LICENSE) ||
  fail "the copyright file's license text is not LICENSE's"
grep -q "^Copyright: $(sed -n 's/^Copyright (C) //p' LICENSE)$" "$copyright" || fail "the copyright file names another holder"
mv "$work/staged" "$work/prefix"
prefix="$work/prefix"
PATH="$prefix/bin:$PATH"
[ "$(command -v distpack)" = "$prefix/bin/distpack" ] || fail "distpack is not the installed one"

[ "$(distpack --version)" = "distpack $version" ] || fail "distpack --version says $(distpack --version)"
distpack --help | grep -q "^usage: distpack build" || fail "distpack --help"
distpack build --help | grep -q -- "--windows" || fail "distpack build --help"
status=0
distpack build --bogus 2>"$work/usage.txt" || status=$?
[ "$status" -eq 2 ] && grep -q -- "--bogus" "$work/usage.txt" && grep -q "distpack build --help" "$work/usage.txt" ||
  fail "a usage error exits $status and says: $(cat "$work/usage.txt")"
# The manual page reads without a warning, and man finds it below the prefix.
man --warnings -l "$prefix/share/man/man1/distpack.1" 2>&1 >/dev/null | (! grep .) || fail "the manual page has warnings"
lexgrog "$prefix/share/man/man1/distpack.1" | grep -q "distpack - build and inspect" || fail "lexgrog finds no NAME"
MANPAGER=cat man -M "$prefix/share/man" distpack | grep -q "setup_loader_add_distribution" || fail "man distpack"

# The moved prefix's own stub is the default.
stub="$prefix/lib/setup-loader/loader"
distpack build -o "$work/default.run" --app-name Default --setup "$prefix/lib/setup-loader/demo-setup"
cmp -n "$(stat -c %s "$stub")" "$stub" "$work/default.run" || fail "the default stub is not $stub"
echo "passed: installed, moved, and the moved prefix's stub is distpack's default"

if [ -f build/mingw/loader/loader.exe ]; then
  cmake --install build/mingw --prefix "$prefix" >/dev/null
  exe="$prefix/lib/setup-loader/loader.exe"
  [ -f "$exe" ] || fail "cmake --install build/mingw put no loader.exe in $prefix/lib/setup-loader"
  # demo-setup stands in for a Windows setup program: a Linux program behind loader.exe is
  # refused unless the user says otherwise.
  status=0
  distpack build --windows -o "$work/windows.exe" --app-name Windows --setup "$prefix/lib/setup-loader/demo-setup" \
    2>"$work/windows.txt" || status=$?
  [ "$status" -eq 1 ] && grep -q "cannot run behind the stub $exe (a PE image for x86-64" "$work/windows.txt" ||
    fail "a Linux setup program behind loader.exe exits $status and says: $(cat "$work/windows.txt")"
  distpack build --windows -o "$work/windows.exe" --app-name Windows --setup "$prefix/lib/setup-loader/demo-setup" \
    --allow-any-setup
  same_windows_stub "$exe" "$work/windows.exe" || fail "--windows did not take $exe"
  # The Windows demo-setup comes with it, and installs a tree packed for Windows: --files takes
  # it where no --setup is given, as --windows takes loader.exe.
  demo_exe="$prefix/lib/setup-loader/demo-setup.exe"
  [ -f "$demo_exe" ] || fail "cmake --install build/mingw put no demo-setup.exe in $prefix/lib/setup-loader"
  distpack build --windows -o "$work/windows-files.exe" --app-name Windows --files tests/consumer/files ||
    fail "distpack build --windows --files without --setup"
  # The file's name is in its version information: the same name, in another folder.
  mkdir -p "$work/given"
  distpack build --windows -o "$work/given/windows-files.exe" --app-name Windows --files tests/consumer/files \
    --setup "$demo_exe"
  cmp "$work/windows-files.exe" "$work/given/windows-files.exe" || fail "--windows --files did not take $demo_exe"
  distpack inspect "$work/windows-files.exe" >"$work/windows-files-inspect.txt" ||
    fail "inspect of windows-files.exe: $(cat "$work/windows-files-inspect.txt")"
  # inspect finds the stub's mark, and says that the setup program cannot run behind it.
  status=0
  distpack inspect "$work/windows.exe" >"$work/windows-inspect.txt" 2>&1 || status=$?
  [ "$status" -eq 1 ] && grep -qx "  mark: setup loader $version" "$work/windows-inspect.txt" &&
    grep -q "problem in the setup program at offset .*, kind: the setup program cannot run behind the stub" "$work/windows-inspect.txt" ||
    fail "inspect of windows.exe exits $status and says: $(cat "$work/windows-inspect.txt")"
  echo "passed: the mingw build installs loader.exe and demo-setup.exe, and --windows takes them"
else
  skip_unless_ci "the Windows stub (build/mingw/loader/loader.exe is not built; scripts/test.sh builds it)"
fi
if [ -f build/aarch64/loader/loader ]; then
  cmake --install build/aarch64 --prefix "$prefix" >/dev/null
  arm="$prefix/lib/setup-loader/loader-aarch64"
  [ -f "$arm" ] || fail "cmake --install build/aarch64 put no loader-aarch64 in $prefix/lib/setup-loader"
  printf '#!/bin/sh\necho ARM\n' >"$work/arm-setup.sh"
  distpack build --stub-arch aarch64 -o "$work/arm.run" --app-name ARM --setup "$work/arm-setup.sh"
  cmp -n "$(stat -c %s "$arm")" "$arm" "$work/arm.run" || fail "--stub-arch aarch64 did not take $arm"
  distpack inspect "$work/arm.run" | grep -qx "stub: ELF, processor aarch64 (e_machine 183)" ||
    fail "inspect does not name the stub aarch64: $(distpack inspect "$work/arm.run" | sed -n 2p)"
  distpack inspect "$work/arm.run" | grep -qx "  mark: setup loader $version" ||
    fail "inspect finds no mark in the installed aarch64 stub: $(distpack inspect "$work/arm.run" | sed -n 3p)"
  echo "passed: the aarch64 build installs loader-aarch64, and --stub-arch aarch64 takes it"
else
  skip_unless_ci "the aarch64 stub (build/aarch64/loader/loader is not built; scripts/test.sh builds it)"
fi

echo "=== the consumer project against the prefix ==="
consumer consumer -DCMAKE_PREFIX_PATH="$prefix"
bin="$work/consumer" src="$work/consumer-src"
# The package offers the installed cross builds' stubs as SetupLoader::loader_windows and
# SetupLoader::loader_aarch64.
stub="$prefix/lib/setup-loader/loader-aarch64" made="$bin/files-setup-aarch64.run"
[ ! -f "$stub" ] || cmp -n "$(stat -c %s "$stub")" "$stub" "$made" || fail "$made does not begin with $stub"
stub="$prefix/lib/setup-loader/loader.exe" made="$bin/windows-setup.exe"
if [ -f "$stub" ]; then
  same_windows_stub "$stub" "$made" || fail "$made does not begin with $stub"
  # Its icon and version information, from the function's keywords.
  json=$(distpack inspect --json "$made" || true)
  for want in '"fileVersion":"2.5.0.17"' '"CompanyName":"Consumer Ltd"' '"ProductName":"Consumer \"files\"; $HOME"' \
    '"FileDescription":"The consumer'"'"'s files"' '"LegalCopyright":"© 2026 Consumer Ltd"' '"OriginalFilename":"windows-setup.exe"' \
    '"images":[{"width":16,"height":16'; do
    grep -qF "$want" <<<"$json" || fail "windows-setup.exe's resources lack $want: $(grep -o '"resources":.*"certificateTable"' <<<"$json")"
  done
  before=$(stat -c %y "$made")
  touch "$src/app.ico"
  cmake --build "$bin" >"$bin/rebuild-icon.log" 2>&1 || { cat "$bin/rebuild-icon.log"; fail "building after touching the icon"; }
  [ "$(stat -c %y "$made")" != "$before" ] || fail "touching ICON did not write windows-setup.exe again"
  echo "passed: windows-setup.exe carries the function's icon and version information, and a touched icon rebuilds it"
fi
[ "$(rebuilt "$bin")" = "notes-setup same, files-setup same" ] || fail "a build with no change wrote: $(rebuilt "$bin")"
grep -q "no work to do" "$bin/rebuild.log" || fail "a build with no change did work: $(cat "$bin/rebuild.log")"
touch "$src/files/docs/guide.txt"
[ "$(rebuilt "$bin")" = "notes-setup same, files-setup rebuilt" ] || fail "touching a packed file"
echo "An added file." >"$src/files/docs/added.txt"
[ "$(rebuilt "$bin")" = "notes-setup same, files-setup rebuilt" ] || fail "adding a file to FILES"
run_consumer "$src" "$bin"
rm "$src/files/docs/added.txt"
[ "$(rebuilt "$bin")" = "notes-setup same, files-setup rebuilt" ] || fail "removing a file from FILES"
# A link is packed as a link, its text as it stands: what it names, or that it names nothing, is
# no input of the build. (The Windows stub's file refuses links, so only files-setup is built.)
ln -s no-such-file "$src/files/docs/dangling"
cmake --build "$bin" --target files-setup >"$bin/rebuild.log" 2>&1 ||
  { cat "$bin/rebuild.log"; fail "a dangling link under FILES broke the build"; }
"$prefix/bin/distpack" inspect "$bin/files-setup.run" | grep -q "link .*no-such-file" ||
  fail "files-setup.run does not carry the link"
rm "$src/files/docs/dangling"
[ "$(rebuilt "$bin")" = "notes-setup same, files-setup rebuilt" ] || fail "removing a link from FILES"
touch "$src/copy_setup.cpp"
[ "$(rebuilt "$bin")" = "notes-setup rebuilt, files-setup same" ] || fail "changing the setup program"
run_consumer "$src" "$bin"
echo "passed: built and ran; nothing rebuilt without a change; a touched, added or removed packed file, a dangling link added or removed, or a changed setup program rebuilt its own file alone"

# The function's misuse and hostile texts, each row under both generators: a refusal ends CMake
# with its message and makes nothing (no canary-dir beside the build folders); a text reaches
# the distribution file as it stands, and nothing it says runs (no canary anywhere).
misuse() {
  local gen=$1 case=$2 kind=$3 says=$4
  local bin="$work/misuse/${gen// /-}/$case" log="$work/misuse/${gen// /-}/$case.log" status=0
  mkdir -p "$(dirname "$bin")"
  cmake -S tests/consumer-misuse -B "$bin" -G "$gen" -DCASE="$case" -DCMAKE_PREFIX_PATH="$prefix" >"$log" 2>&1 || status=$?
  if [ "$kind" = refused ]; then
    # CMake folds long messages: compare with the lines joined.
    [ "$status" -ne 0 ] && tr -s ' \n' '  ' <"$log" | grep -qF "$says" || fail "misuse $case ($gen): $(cat "$log")"
    [ ! -e "$bin/d.run" ] || fail "misuse $case ($gen): a distribution file was made"
  else
    [ "$status" -eq 0 ] || fail "misuse $case ($gen) does not configure: $(cat "$log")"
    cmake --build "$bin" >>"$log" 2>&1 || fail "misuse $case ($gen) does not build: $(cat "$log")"
    distpack inspect --json "$bin/d.run" | grep -qF "$says" ||
      fail "misuse $case ($gen): the setup header holds $(distpack inspect --json "$bin/d.run" | grep -o '"strings":[^]]*]')"
  fi
  [ ! -e "$work/misuse/canary-dir" ] || fail "misuse $case ($gen) made $work/misuse/canary-dir"
  [ -z "$(find "$work/misuse" "$PWD/tests/consumer-misuse" -name canary)" ] || fail "misuse $case ($gen) ran a command it was given"
}
rows=$(cat <<'CASES'
no-app-name	refused	setup_loader_add_distribution(d): APP_NAME is missing or empty
empty-app-name	refused	APP_NAME is missing or empty
app-name-too-long	refused	APP_NAME is 212 bytes; the startup question "This will install NAME. Do you wish to continue?" holds at most 255 bytes, which leaves 211 bytes for the name
files-and-file-data	refused	FILES and FILE_DATA exclude each other
no-such-folder	refused	consumer-misuse/nowhere is not a folder
output-in-files	refused	consumer-misuse/d.run lies in FILES
level	refused	LEVEL takes a number from 0 to 9, not 10
string	refused	with <n> from 2 to 6, not 1=the name
unknown	refused	unknown arguments: COMPRESS;9
target-name-dot-dot	refused	the target name "../../canary-dir/x" is not one this function takes
output-newline	refused	d COMMAND = touch canary #.run" holds a control character, which a build file cannot name
file-data-generator-expression	refused	notes$<1:GEN>.txt" holds "$<", which a build file cannot name
setup-semicolon	refused	holds ";", which a build file cannot name
files-name-newline	refused	tree/a b" holds a control character
files-name-semicolon	refused	FILES holds a name that CMake cannot list whole
icon-posix-stub	refused	ICON applies to a Windows stub (one whose file name ends in .exe), not to SetupLoader::loader
version-posix-stub	refused	VERSION applies to a Windows stub
version-three-parts	refused	VERSION takes <a.b.c.d>, four numbers from 0 to 65535, not 1.2.3
version-beyond-16-bits	refused	VERSION takes <a.b.c.d>, four numbers from 0 to 65535, not 1.2.3.65536
company-without-value	refused	COMPANY is given without a value
app-name-newline	built	"strings":["x\n  COMMAND = touch canary #","","","","",""]
generator-expressions	built	"strings":["x$<1:GEN>y","a$<1:GEN>b","","","",""]
backslashes	built	"strings":["back\\slash \\n","","\\","","",""]
shell	built	"strings":["a;b \"q\" 'r' $HOME `touch canary` | & > canary","x;y","","$(touch canary)","",""]
CASES
)
for gen in Ninja "Unix Makefiles"; do
  while IFS=$'\t' read -r case kind says; do misuse "$gen" "$case" "$kind" "$says"; done <<<"$rows"
done
grep -c . <<<"$rows" >"$work/misuse/rows"
echo "passed: $(cat "$work/misuse/rows") rows of misuse and hostile texts under Ninja and Unix Makefiles: refused when CMake configures, or packed as they stand"

echo "=== the Debian package ==="
# The release build with the stubs of the cross builds that are there (both, in CI).
stub_builds=() stub_files=""
for row in mingw:loader/loader.exe:loader.exe,demo-setup.exe aarch64:loader/loader:loader-aarch64; do
  IFS=: read -r build built installed <<<"$row"
  if [ -f "build/$build/$built" ]; then
    stub_builds+=("$PWD/build/$build")
    stub_files+=$(tr , '\n' <<<"$installed" | sed 's|^|lib/setup-loader/|')$'\n'
  else
    skip_unless_ci "$installed in the deb (build/$build/$built is not built; scripts/test.sh builds it)"
  fi
done
cpack --config build/release/CPackConfig.cmake -G DEB -B "$work/deb" \
  -D "CPACK_LOADER_STUB_BUILDS=$(IFS=';'; echo "${stub_builds[*]}")" >"$work/cpack.log" 2>&1 ||
  { cat "$work/cpack.log"; fail "cpack"; }
deb=$(ls "$work"/deb/setup-loader_"$version"_*.deb)
dpkg-deb --info "$deb" >"$work/deb-info.txt"
grep -q "^ Package: setup-loader$" "$work/deb-info.txt" && grep -q "^ Version: $version$" "$work/deb-info.txt" ||
  fail "dpkg-deb --info: $(cat "$work/deb-info.txt")"
# distpack needs the C and C++ runtimes; the stub and demo-setup are static; zlib is linked in.
depends=$(sed -n 's/^ Depends: //p' "$work/deb-info.txt")
for pkg in libc6 libstdc++6; do grep -q "\b$pkg\b" <<<"$depends" || fail "Depends lacks $pkg: $depends"; done
! grep -q zlib <<<"$depends" || fail "Depends names zlib: $depends"
expected_deb=$(printf '%s\n%s' "$installed_files" "$stub_files" | sed '/^$/d; s|^|usr/|; s|distpack\.1$|distpack.1.gz|'
  echo usr/share/doc/setup-loader/changelog.gz
  echo usr/share/lintian/overrides/setup-loader)
diff <(dpkg-deb --contents "$deb" | awk '!/^d/ {print $6}' | sed 's|^\./||' | sort) <(sort <<<"$expected_deb") ||
  fail "the deb holds other files than these"
# Errors and warnings fail; what the overrides explain is shown as overridden (with
# --show-overrides lintian would count those in its exit status, so its output is judged).
lintian --fail-on none --show-overrides "$deb" >"$work/lintian.txt" 2>&1 || fail "lintian: $(cat "$work/lintian.txt")"
grep -v "^running with root privileges" "$work/lintian.txt" || true
! grep -q "^[EW]: " "$work/lintian.txt" || fail "lintian finds errors or warnings"
echo "passed: $(basename "$deb"), Depends: $depends; lintian finds no error or warning"

if [ "$(id -u)" -ne 0 ]; then
  skip_unless_ci "dpkg -i, the consumer project against /usr and dpkg -r (they need root)"
  exit 0
fi
# One machine, one package: a second run of this test (another checkout) waits for the first.
exec 9>"/tmp/setup-loader-deb-test.lock"
flock 9
if dpkg-query -W -f='${Status}' setup-loader 2>/dev/null | grep -q "ok installed"; then
  fail "setup-loader is installed on this machine already; this test installs and removes it: remove it first (dpkg -r setup-loader)"
fi
# dpkg waits for no lock of its own: another install on the machine is waited for here.
dpkg_waiting() {
  local i out
  for i in $(seq 60); do
    if out=$(dpkg "$@" 2>&1); then return 0; fi
    grep -q "locked by another process" <<<"$out" || { echo "$out" >&2; return 1; }
    sleep 5
  done
  echo "$out" >&2
  return 1
}
trap 'dpkg_waiting -r setup-loader >/dev/null || true' EXIT
dpkg_waiting -i "$deb" >/dev/null || fail "dpkg -i"
PATH="/usr/bin:$PATH"
[ "$(command -v distpack)" = /usr/bin/distpack ] || fail "distpack is not /usr/bin/distpack"
[ "$(distpack --version)" = "distpack $version" ] || fail "/usr/bin/distpack --version"
[ "$(man -w distpack 2>&1)" = /usr/share/man/man1/distpack.1.gz ] ||
  fail "man -w distpack says $(man -w distpack 2>&1) $(grep -hs path-exclude /etc/dpkg/dpkg.cfg.d/*)"
MANPAGER=cat man distpack | grep -q "setup_loader_add_distribution" || fail "man distpack"
dpkg -L setup-loader >"$work/dpkg-L.txt"

consumer consumer-usr
grep -q "^SetupLoader_DIR:PATH=/usr/lib/cmake/SetupLoader$" "$work/consumer-usr/CMakeCache.txt" ||
  fail "the consumer did not find the package in /usr"
echo "passed: installed with dpkg -i; distpack, man distpack and the consumer project work from /usr"

# Every file the package listed is gone after dpkg -r, and every folder with it but those
# that other packages hold too (/usr, /usr/bin, ...).
sed -i '\|^/\.$|d' "$work/dpkg-L.txt"
while read -r path; do [ ! -d "$path" ] || echo "$path"; done <"$work/dpkg-L.txt" >"$work/dpkg-L-folders.txt"
dpkg_waiting -r setup-loader >/dev/null || fail "dpkg -r"
trap - EXIT
! dpkg-query -W -f='${Status}' setup-loader 2>/dev/null | grep -q "ok installed" || fail "still installed"
while read -r path; do
  if grep -qxF "$path" "$work/dpkg-L-folders.txt"; then
    [ ! -e "$path" ] || dpkg -S "$path" >/dev/null 2>&1 || fail "dpkg -r left the folder $path"
  else
    [ ! -e "$path" ] && [ ! -L "$path" ] || fail "dpkg -r left $path"
  fi
done <"$work/dpkg-L.txt"
echo "passed: dpkg -r removed all $(wc -l <"$work/dpkg-L.txt") paths the package listed"
