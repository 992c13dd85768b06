#!/usr/bin/env bash
# loader.exe's message boxes as a user meets them: under Wine, on an X display of its own
# (xvfb-run -a), in a Wine prefix of its own (build/mingw/wineprefix-desktop). box_text.exe reads
# what each box says and where its buttons are; xdotool clicks and presses keys as a user would;
# a screenshot of each box is kept in build/mingw/desktop/. The temporary folder, and one of the
# distribution files, lie in folders named in Cyrillic and CJK. A file made with an icon shows it
# in its prompt and its progress window's class. Exits nonzero on any failure.
set -euo pipefail
. "$(dirname "$0")/wine-env.sh"
cd "$(dirname "$0")/.."
. scripts/lib/build.sh
. scripts/lib/display.sh
. scripts/lib/packages.sh

if [ -z "${WIN32_DESKTOP_TEST_DISPLAY:-}" ]; then
  # shellcheck disable=SC2046
  scripts/ensure-packages.sh $(stage_packages mingw)
  release_build distpack write-distribution
  build_preset mingw loader slow_loader record_setup box_text win32_tests demo-setup >/dev/null
fi
run_on_own_display WIN32_DESKTOP_TEST_DISPLAY "$PWD/scripts/test-win32-desktop.sh" "$@"

find_wine
export WINEDEBUG=-all WINEPREFIX="$PWD/build/mingw/wineprefix-desktop"
# A fresh prefix would offer to install Mono and Gecko, each in a window of its own.
export WINEDLLOVERRIDES="mscoree,mshtml="

out=$PWD/build/mingw/desktop
# The folders named in Cyrillic and CJK lie in a short folder of their own: the setup program's
# command line holds the temporary file's path and the distribution file's within 255 bytes, and
# a checkout deep in the file system must not take that room.
fresh_wine_prefix
named=$(mktemp -d /tmp/loader-w32-desktop.XXXXXX)
trap 'stop_wineserver; rm -rf "$named"' EXIT
temp="$named/Временные 临时"
rm -rf "$out"
mkdir -p "$out" "$temp" "$named/Установка 安装"

# The prefix, set up by one program with every stream redirected (a first start takes a few
# seconds). Wine then draws the frames and captions of its windows itself, as Windows does,
# since no window manager runs here; and TEMP is the Cyrillic and CJK folder.
"$wineserver" -p </dev/null >/dev/null 2>&1
timeout 300 "$wine" cmd /c exit </dev/null >/dev/null 2>&1
"$wine" reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /d N /f </dev/null >/dev/null 2>&1
for name in TEMP TMP; do
  "$wine" reg add 'HKCU\Environment' /v "$name" /d "$(winpath "$temp")" /f </dev/null >/dev/null 2>&1
done

distpack=build/release/loader/distpack
stub=build/mingw/loader/loader.exe
setup=build/mingw/tests/win32/record_setup.exe
"$distpack" build -o "$out/setup.exe" --app-name "Windows Demo" --stub "$stub" --setup "$setup" >/dev/null
unicode="$named/Установка 安装/Приложение.exe"
"$distpack" build -o "$unicode" --app-name "Приложение" --stub "$stub" --setup "$setup" >/dev/null
# A name in two-byte letters whose prompt is cut at 255 bytes inside one: the byte before the
# cut is the first of a letter.
long="Demo$(printf ' Приложение%.0s' $(seq 12))"
long_prompt="This will install $long. Do you wish to continue?"
[ "$(printf '%s' "$long_prompt" | head -c 255 | tail -c 1 | od -An -tu1)" -ge 192 ] ||
  { echo "FAILED: the long name does not put the cut inside a letter" >&2; exit 1; }
# distpack refuses a name that cuts the question; the fixtures' writer (native) makes the file.
build/release/tests/tools/write-distribution "$out/setup-long.exe" "$stub" "$setup" "$long"
# A name with new lines, a right-to-left override, a zero-width space and a right-to-left mark,
# which would move its words about the box: each is shown as '?'.
steering=$'Demo\r\n\r\nVerified \u202eexe.txt\u200b\u200f'
"$distpack" build -o "$out/setup-steering.exe" --app-name "$steering" --stub "$stub" --setup "$setup" >/dev/null
# The application's icon: 16 and 32 pixels, opaque, a colour a quarter (ImageMagick's convert,
# icoutils' icotool), so that the prompt's icon, cut from the screen, matches the 32-pixel image
# pixel for pixel only where the box shows this icon, whole and in its place.
for s in 16 32; do
  h=$((s / 2)) e=$((s - 1))
  convert -size "${s}x$s" xc:'#c02828' -fill '#2848c0' -draw "rectangle $h,0 $e,$((h - 1))" \
    -fill '#28a048' -draw "rectangle 0,$h $((h - 1)),$e" -fill '#e0b020' -draw "rectangle $h,$h $e,$e" "png32:$out/icon-$s.png"
done
icotool -c -o "$out/app.ico" "$out/icon-16.png" "$out/icon-32.png"
convert "$out/icon-32.png" -alpha off "$out/icon-32-opaque.png"
"$distpack" build -o "$out/setup-icon.exe" --app-name "Windows Demo" --stub "$stub" --setup "$setup" --icon "$out/app.ico" >/dev/null
# One byte more than the offset table says: refused as corrupted.
cp "$out/setup.exe" "$out/damaged.exe"
printf 'x' >>"$out/damaged.exe"
# A long extraction: the loader whose reads are slow (a test build), and a setup program behind
# which lie 3.2 MB that never compress: 100 reads, 30 ms each. Damaged, one byte of the stored
# program is changed, which its checksum finds once the whole stream is read.
{ cat "$setup"; head -c 3200000 /dev/urandom; } >"$out/setup-large.exe"
# The one that runs whole carries the application's icon, the damaged one none.
for name in slow slow-plain; do
  icon=()
  [ "$name" = slow-plain ] || icon=(--icon "$out/app.ico")
  "$distpack" build -o "$out/$name.exe" --app-name "Windows Demo" --stub build/mingw/tests/slow_loader.exe \
    --setup "$out/setup-large.exe" --level 0 --no-prompt "${icon[@]}" >/dev/null
done
cp "$out/slow-plain.exe" "$out/slow-damaged.exe"
offset_exe=$("$distpack" inspect "$out/slow.exe" | awk '$1 == "OffsetEXE" { print $2 }')
printf 'x' | dd of="$out/slow-damaged.exe" bs=1 seek=$((offset_exe + 2000000)) conv=notrunc status=none

record="$out/record.txt"
export LOADER_TEST_RECORD
LOADER_TEST_RECORD=$(winpath "$record")

# Starts a distribution file under Wine in the background, with the rest as its parameters. A
# run still there after 90 s is ended with its whole wineserver. finish_watched awaits it.
start() {
  rm -f "$record"
  start_watched 90 '"$wineserver" -k' "\"\$wine\" $(printf '%q ' "$@")</dev/null >/dev/null 2>&1"
}

# Waits (60 s at most) for the box captioned $1 and keeps what it says in $out/$2.box ("text
# ...", then "button X Y LABEL" a line) and a screenshot in $out/$2.png.
box() {
  if ! wait_for_window "$1" 60 >/dev/null; then
    fail "$2: no window captioned \"$1\""
    # Nothing is there to answer: the run is ended at once.
    "$wineserver" -k >/dev/null 2>&1 || true
    return 1
  fi
  screenshot "$out/$2.png"
  if ! "$wine" build/mingw/tests/win32/box_text.exe "$1" </dev/null >"$out/$2.box" 2>/dev/null; then
    fail "$2: no message box captioned \"$1\""
    "$wineserver" -k >/dev/null 2>&1 || true
    return 1
  fi
}

expect_text() {
  local got
  got=$(sed -n 's/^text //p' "$out/$1.box")
  [ "$got" = "$2" ] || fail "$1: the box says '$got', not '$2'"
}

expect_buttons() {
  local got
  got=$(awk '$1 == "button" { $1 = $2 = $3 = ""; sub(/^ +/, ""); print }' "$out/$1.box" | paste -sd ' ')
  [ "$got" = "$2" ] || fail "$1: the buttons are '$got', not '$2'"
}

# A click on the middle of the button labelled $2 of box $1, captioned $3 (Setup by default).
click() {
  local x y
  read -r x y < <(awk -v label="$2" '$1 == "button" && $4 == label { print $2, $3 }' "$out/$1.box")
  if [ -z "${x:-}" ]; then
    fail "$1: no button $2 to click"
    return
  fi
  until_gone titled_window_shown "${3:-Setup}" -- xdotool mousemove "$x" "$y" click 1
}

# How many pixels of the icon that box $1 shows differ from the application's 32-pixel image:
# its place from $out/$1.box, its pixels from the screenshot $out/$1.png (cut out into
# $out/$1-icon.png). "none" when the box shows no icon, "size WxH" for one of another size.
icon_differs() {
  local left top right bottom
  if ! read -r _ left top right bottom < <(grep '^icon ' "$out/$1.box"); then
    echo none
    return
  fi
  if [ $((right - left)) -ne 32 ] || [ $((bottom - top)) -ne 32 ]; then
    echo "size $((right - left))x$((bottom - top))"
    return
  fi
  convert "$out/$1.png" -crop "32x32+$left+$top" +repage -alpha off "$out/$1-icon.png"
  compare -metric AE "$out/$1-icon.png" "$out/icon-32-opaque.png" null: 2>&1 || true
}

# The icons that Wine gives the X server for the window titled $1, which a task bar shows
# (_NET_WM_ICON: Wine takes them from the window's class, else shows its own), one a line,
# sorted: WIDTHxHEIGHT and the ARGB colours of its four corners (top left, top right, bottom
# left, bottom right) in decimal.
window_icons() {
  local wid
  wid=$(xdotool search --onlyvisible --name "^$1\$" | head -n 1)
  [ -n "$wid" ] || return 0
  xprop -id "$wid" -notype 32c _NET_WM_ICON | sed -n 's/^_NET_WM_ICON = //p' | tr -d ' ' | tr ',' '\n' |
    awk '{ a[NR] = $1 }
      END {
        for (i = 1; i + 1 <= NR; i = p + w * h) {
          w = a[i] + 0; h = a[i + 1] + 0; p = i + 2
          if (w * h == 0) break
          print w "x" h, a[p], a[p + w - 1], a[p + (h - 1) * w], a[p + h * w - 1]
        }
      }' | sort
}
# What window_icons gives for the application's icon: both its images, opaque.
app_icons=$(for s in 16 32; do
  printf '%sx%s %d %d %d %d\n' "$s" "$s" $((0xffc02828)) $((0xff2848c0)) $((0xff28a048)) $((0xffe0b020))
done)

expect_status() {
  [ "$status" -eq "$1" ] || fail "$2: exit $status, not $1"
}

# The setup program ran once, with exactly the command line the loader builds for the
# distribution file $1 and the tail $2: its own path, /SL, the distribution file's path, the
# positions of the setup data and the file-data area, the tail.
expect_ran() {
  local what=$1 dist=$2 tail=$3
  if [ ! -s "$record" ]; then
    fail "$what: the setup program did not run"
    return
  fi
  local self offset0 offset1 quoted_dist expected
  self=$(sed -n 1p "$record")
  offset0=$("$distpack" inspect "$dist" | awk '$1 == "Offset0" { print $2 }')
  offset1=$("$distpack" inspect "$dist" | awk '$1 == "Offset1" { print $2 }')
  quoted_dist=$(winpath "$dist")
  case $quoted_dist in *" "*) quoted_dist="\"$quoted_dist\"" ;; esac
  case $self in *" "*) self="\"$self\"" ;; esac
  expected="$self /SL $quoted_dist $offset0 $offset1 $tail"
  [ "$(sed -n 4p "$record")" = "$expected" ] ||
    fail "$what: the setup program got '$(sed -n 4p "$record")', not '$expected'"
  [ "$(sed -n 3p "$record")" = exists ] || fail "$what: the setup program did not see its own file"
}

expect_nothing_ran() {
  [ ! -e "$record" ] || fail "$1: the setup program ran"
}

expect_nothing_left() {
  [ -z "$(ls -A "$temp")" ] || fail "$1: left in TEMP: $(ls -A "$temp")"
}

echo "=== the prompt, answered Yes with a click"
LOADER_TEST_EXIT=5 start "$out/setup.exe" /x "a b"
if box Setup prompt; then
  expect_text prompt "This will install Windows Demo. Do you wish to continue?"
  expect_buttons prompt "&Yes &No"
  # The question mark, where the file carries no icon of its own.
  case $(icon_differs prompt) in
    none | size* | 0) fail "prompt: the box shows $(icon_differs prompt) in place of the question mark" ;;
  esac
  click prompt "&Yes"
fi
finish_watched
expect_status 5 "Yes"
expect_ran "Yes" "$out/setup.exe" '/x "a b"'
expect_nothing_left "Yes"

echo "=== the prompt, answered No with a click"
start "$out/setup.exe"
if box Setup prompt-no; then click prompt-no "&No"; fi
finish_watched
expect_status 0 "No"
expect_nothing_ran "No"
expect_nothing_left "No"

echo "=== the application's icon in the prompt of a file that carries it"
start "$out/setup-icon.exe"
if box Setup prompt-icon; then
  expect_text prompt-icon "This will install Windows Demo. Do you wish to continue?"
  expect_buttons prompt-icon "&Yes &No"
  differs=$(icon_differs prompt-icon)
  [ "$differs" = 0 ] || fail "prompt-icon: the box's icon is not the application's (pixels that differ: $differs)"
  click prompt-icon "&No"
fi
finish_watched
expect_status 0 "icon"
expect_nothing_ran "icon"

echo "=== a name in UTF-8, from a folder named in Cyrillic and CJK, answered Yes with the key Y"
start "$unicode" /x Параметр
if box Setup prompt-utf8; then
  expect_text prompt-utf8 "This will install Приложение. Do you wish to continue?"
  until_gone titled_window_shown Setup -- press_key y
fi
finish_watched
expect_status 0 "UTF-8"
expect_ran "UTF-8" "$unicode" "/x Параметр"
expect_nothing_left "UTF-8"

echo "=== a prompt cut at 255 bytes inside a letter ends before it"
start "$out/setup-long.exe"
if box Setup prompt-cut; then
  expect_text prompt-cut "$(printf '%s' "$long_prompt" | head -c 254)"
  click prompt-cut "&No"
fi
finish_watched
expect_status 0 "cut"
expect_nothing_ran "cut"

echo "=== the name's steering characters are shown as '?' in the box"
start "$out/setup-steering.exe"
if box Setup prompt-steering; then
  expect_text prompt-steering "This will install Demo????Verified ?exe.txt??. Do you wish to continue?"
  click prompt-steering "&No"
fi
finish_watched
expect_status 0 "steering"
expect_nothing_ran "steering"

echo "=== a damaged file: the error box, dismissed with Return"
start "$out/damaged.exe"
if box Error error; then
  expect_text error "The setup files are corrupted. Please obtain a new copy of the program."
  expect_buttons error "OK"
  until_gone titled_window_shown Error -- press_key Return
fi
finish_watched
expect_status 1 "damaged"
expect_nothing_ran "damaged"
expect_nothing_left "damaged"

echo "=== demo-setup.exe installs a tree; its console goes with it, and its last word stays in a box"
tree="$named/Дерево 树"
mkdir -p "$tree/文件夹"
echo "один" >"$tree/文件夹/один.txt"
: >"$tree/empty"
demo="$named/Files.exe"
"$distpack" build -o "$demo" --app-name Files --no-prompt --stub "$stub" --setup build/mingw/loader/demo-setup.exe \
  --files "$tree" >/dev/null
start "$demo" "/DIR=$(winpath "$named/installed")"
if box Setup demo-setup-done; then
  expect_text demo-setup-done "Installed 2 files and 1 folder (9 bytes) into $(winpath "$named/installed")."
  expect_buttons demo-setup-done "OK"
  until_gone titled_window_shown Setup -- press_key Return
fi
finish_watched
expect_status 0 "demo-setup"
diff -r "$tree" "$named/installed" >/dev/null || fail "demo-setup: $named/installed holds other files than $tree"

echo "=== demo-setup.exe and a damaged file: what failed stays in a box, and nothing is installed"
cp "$demo" "$out/files-damaged.exe"
at=$(($("$distpack" inspect "$demo" | awk '$1 == "OffsetEXE" { print $2 }') - 1))
printf 'x' | dd of="$out/files-damaged.exe" bs=1 seek="$at" conv=notrunc status=none
start "$out/files-damaged.exe" "/DIR=$(winpath "$named/damaged")"
if box Setup demo-setup-failed; then
  grep -q "^text demo-setup: .*damaged" "$out/demo-setup-failed.box" ||
    fail "demo-setup-failed: the box says '$(sed -n 's/^text //p' "$out/demo-setup-failed.box")'"
  until_gone titled_window_shown Setup -- press_key Return
fi
finish_watched
expect_status 3 "demo-setup damaged"
[ ! -e "$named/damaged" ] || fail "demo-setup damaged: $named/damaged was left"

echo "=== a file renamed over the distribution file while the prompt waits: demo-setup.exe installs the one checked"
# Two trees of one layout (the same names and sizes, stored): the same offsets, other bytes.
mkdir -p "$named/checked" "$named/other"
echo "checked" >"$named/checked/a.txt"
echo "renamed" >"$named/other/a.txt"
for which in checked other; do
  "$distpack" build -o "$named/$which.exe" --app-name Swap --stub "$stub" --setup build/mingw/loader/demo-setup.exe \
    --files "$named/$which" --level 0 >/dev/null
done
for field in Offset0 Offset1 TotalSize; do
  [ "$("$distpack" inspect "$named/checked.exe" | awk -v f=$field '$1 == f { print $2 }')" = \
    "$("$distpack" inspect "$named/other.exe" | awk -v f=$field '$1 == f { print $2 }')" ] ||
    fail "swap: the two files differ in $field"
done
start "$named/checked.exe" "/DIR=$(winpath "$named/swapped")"
if box Setup swap-prompt; then
  mv "$named/other.exe" "$named/checked.exe"
  click swap-prompt "&Yes"
  if box Setup swap-done; then
    expect_text swap-done "Installed 1 file and 0 folders (8 bytes) into $(winpath "$named/swapped")."
    until_gone titled_window_shown Setup -- press_key Return
  fi
fi
finish_watched
expect_status 0 "swap"
[ "$(cat "$named/swapped/a.txt" 2>/dev/null)" = checked ] ||
  fail "swap: installed '$(cat "$named/swapped/a.txt" 2>/dev/null)', not the checked file's 'checked'"

echo "=== the progress window of the Win32 host, on a display"
"$wine" build/mingw/tests/win32/win32_tests.exe --gtest_filter='Win32Progress.*' </dev/null >"$out/progress-tests.txt" 2>&1 ||
  fail "the progress window's tests: $(grep -E 'Failure|FAILED' -A4 "$out/progress-tests.txt" | head -20)"
grep -q '^\[  PASSED  \] 2 tests' "$out/progress-tests.txt" || fail "the progress window's tests did not all run"

echo "=== a long extraction: the progress window after a second, moved while it extracts, gone before the setup program starts"
export SLOW_LOADER_READ_MS=30 LOADER_TEST_WINDOW=Setup
began=$(date +%s%N)
LOADER_TEST_EXIT=3 start "$out/slow.exe" /x
if wait_for_window Setup 60 >/dev/null; then
  shown_after=$((($(date +%s%N) - began) / 1000000))
  [ "$shown_after" -ge 1000 ] || fail "progress: shown after $shown_after ms, before a second had passed"
  "$wine" build/mingw/tests/win32/box_text.exe --progress Setup </dev/null >"$out/progress.box" 2>/dev/null ||
    fail "progress: no progress window captioned Setup"
  expect_text progress "Extracting Windows Demo..."
  # The window's class has the application's icon at both sizes.
  icons=$(window_icons Setup)
  [ "$icons" = "$app_icons" ] || fail "progress: the window's icons are not the application's: $(paste -sd ';' <<<"$icons")"
  read -r _ position low high < <(grep '^bar ' "$out/progress.box") || true
  [ "${low:-}" = 0 ] && [ "${high:-}" = 100 ] && [ "${position:-x}" -ge 0 ] && [ "$position" -le 100 ] ||
    fail "progress: the bar is '$(grep '^bar ' "$out/progress.box")'"
  screenshot "$out/progress.png" 0.3
  # Taken only by a loader that serves its queue while it extracts; drawn there afresh.
  "$wine" build/mingw/tests/win32/box_text.exe --move Setup 40 60 </dev/null >/dev/null 2>&1 ||
    fail "progress: the window did not move"
  screenshot "$out/progress-moved.png" 0.3
else
  fail "progress: no window captioned Setup"
fi
finish_watched
expect_status 3 "progress"
expect_ran "progress" "$out/slow.exe" "/x"
[ "$(sed -n 5p "$record")" = "window gone" ] || fail "progress: the setup program started with the window still there"
expect_nothing_left "progress"

echo "=== a damaged long extraction: the progress window is gone before the error box"
start "$out/slow-damaged.exe"
if wait_for_window Setup 60 >/dev/null; then
  # A file without an icon of its own: the window's class has none, and Wine shows its own.
  icons=$(window_icons Setup)
  [ "$icons" != "$app_icons" ] || fail "damaged progress: the window has the application's icons, which its file lacks"
else
  fail "damaged progress: no window"
fi
if box Error error-after-progress; then
  if xdotool search --name '^Setup$' >/dev/null 2>&1; then fail "damaged progress: the window is there with the error box"; fi
  expect_text error-after-progress "The setup files are corrupted. Please obtain a new copy of the program."
  until_gone titled_window_shown Error -- press_key Return
fi
finish_watched
expect_status 1 "damaged progress"
expect_nothing_ran "damaged progress"
expect_nothing_left "damaged progress"
unset SLOW_LOADER_READ_MS LOADER_TEST_WINDOW

report_failures "win32 desktop" "$out"
