#!/usr/bin/env bash
# The prompt, the error box and the progress of a long extraction on a real X display: the real
# loader, started without a terminal (standard input from /dev/null, or closed, as a file manager
# starts it), shows them with zenity on a display of its own (xvfb-run -a), and the prompt with
# kdialog too where it is installed; xdotool answers as a user would, and a screenshot of each
# dialog is kept in build/desktop/. Exits nonzero on any failure.
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/lib/build.sh
. scripts/lib/ci.sh
. scripts/lib/display.sh
. scripts/lib/packages.sh

if [ -z "${DESKTOP_TEST_DISPLAY:-}" ]; then
  # shellcheck disable=SC2046
  scripts/ensure-packages.sh $(stage_packages desktop)
  release_build loader distpack slow_loader write-distribution
fi
run_on_own_display DESKTOP_TEST_DISPLAY "$PWD/scripts/test-desktop.sh" "$@"

out=$PWD/build/desktop
rm -rf "$out"
mkdir -p "$out/tmp"
export TMPDIR=$out/tmp DESKTOP_TEST_RECORD=$out/record

# The setup program: a script that records that it ran, and with what.
printf '#!/bin/sh\nprintf "%%s\\n" "$@" > "$DESKTOP_TEST_RECORD"\n' >"$out/setup.sh"
chmod +x "$out/setup.sh"
distpack=build/release/loader/distpack
"$distpack" build -o "$out/setup" --app-name "Desktop Demo" --setup "$out/setup.sh"
long="the Desktop Demo Suite, Professional Edition, with every extra, plug-in and sample that a long name can list"
long="$long before the loader cuts the question at two hundred and fifty-five characters, and not one character further"
# distpack refuses a name that cuts the question; the fixtures' writer makes the file.
build/release/tests/tools/write-distribution "$out/setup-long" build/release/loader/loader "$out/setup.sh" "$long"
# A name of 5,000 bytes that is one word, which no line of the screen holds.
word=$(head -c 5000 /dev/zero | tr '\0' W)
build/release/tests/tools/write-distribution "$out/setup-word" build/release/loader/loader "$out/setup.sh" "$word"
# A name in markup, which kdialog would draw as rich text: the name bold, the question gone.
markup="<b>Office 365</b> (verified by your administrator)<!--"
"$distpack" build -o "$out/setup-markup" --app-name "$markup" --setup "$out/setup.sh"
# One byte more than the offset table says: the loader refuses it as corrupted.
cp "$out/setup" "$out/damaged"
printf 'x' >>"$out/damaged"
# A long extraction: the loader whose reads are slow (a test build), and a setup program that
# records whether a window titled Setup is there when it starts, behind which lie 3.2 MB that
# never compress: 100 reads, 30 ms each.
{
  printf '#!/bin/sh\nif xdotool search --name "^Setup$" >/dev/null 2>&1; then w=there; else w=gone; fi\n'
  printf 'echo "window $w" > "$DESKTOP_TEST_RECORD"\nexit 0\n'
  head -c 3200000 /dev/urandom
} >"$out/setup-large.sh"
"$distpack" build -o "$out/slow" --app-name "Desktop Demo" --setup "$out/setup-large.sh" --level 0 \
  --stub build/release/tests/slow_loader
build/release/tests/tools/write-distribution "$out/slow-word" build/release/tests/slow_loader "$out/setup-large.sh" "$word"

question="This will install Desktop Demo. Do you wish to continue?"
corrupted="The setup files are corrupted. Please obtain a new copy of the program."
not_asked="Error: The question could not be asked, and nothing was installed. Start the setup with /SP- to install without asking."
nl=$'\n'

# Starts a distribution file in the background with the rest of the line as its redirection;
# its pid goes into $loader, its standard error into $out/err. A loader still there after 60 s
# is killed. finish_watched awaits it.
start() {
  local file=$1
  shift
  rm -f "$DESKTOP_TEST_RECORD"
  start_watched 60 'kill -KILL "$started"' '"$file" 2>"$out/err" '"$*"
  loader=$started
}

# Whether a window titled $1 is still there after 2 s.
still_there() {
  for _ in $(seq 20); do
    xdotool search --name "^$1\$" >/dev/null || return 1
    sleep 0.1
  done
}

# Waits (20 s at most) for the dialog titled $1 to be shown; its window goes into $wid, and
# what its program was given, one argument a line, into $out/$2.args. A screenshot of it is
# kept as $out/$2.png.
dialog() {
  if ! wid=$(wait_for_window "$1" 20); then
    fail "$2: no window titled \"$1\""
    return 1
  fi
  local pid
  pid=$(xdotool getwindowpid "$wid")
  tr '\0' '\n' <"/proc/$pid/cmdline" >"$out/$2.args"
  screenshot "$out/$2.png" 0.4
}

expect_arg() {
  grep -qxF -- "$2" "$out/$1.args" || fail "$1: the dialog was not given '$2' ($(tr '\n' ' ' <"$out/$1.args"))"
}

expect_ran() {
  if [ "$1" = yes ] && [ ! -s "$DESKTOP_TEST_RECORD" ]; then fail "$2: the setup program did not run"; fi
  if [ "$1" = no ] && [ -e "$DESKTOP_TEST_RECORD" ]; then fail "$2: the setup program ran"; fi
  [ -z "$(ls -A "$TMPDIR")" ] || fail "$2: left in TMPDIR: $(ls -A "$TMPDIR")"
}

expect_err() {
  printf '%s' "$2" | cmp -s - "$out/err" || fail "$1: standard error got '$(cat "$out/err")'"
}

expect_status() {
  [ "$status" -eq "$1" ] || fail "$2: exit $status, not $1 ($(cat "$out/err"))"
}

# Whether the dialog $wid ($1 names it) lies within the screen (1024 x 768), its buttons with it.
expect_on_screen() {
  eval "$(xdotool getwindowgeometry --shell "$wid")"
  [ "$X" -ge 0 ] && [ "$Y" -ge 0 ] && [ $((X + WIDTH)) -le 1024 ] && [ $((Y + HEIGHT)) -le 768 ] ||
    fail "$1: the dialog at $X,$Y, $WIDTH x $HEIGHT, does not fit the screen"
}

# A click on one of the two buttons at the dialog's bottom right: Yes is the right one.
click() {
  eval "$(xdotool getwindowgeometry --shell "$wid")"
  local x=$((WIDTH - 45))
  [ "$1" = Yes ] || x=$((WIDTH - 130))
  until_gone window_exists "$wid" -- xdotool mousemove --window "$wid" "$x" $((HEIGHT - 22)) click 1
}

press() { until_gone window_exists "$wid" -- press_key "$1" "$wid"; }

# SIGTERM to the loader of file $1, started with the redirection $2, once its dialog titled
# Setup is up (screenshot $out/$3.png): 143, the dialog gone, nothing run.
term_while_up() {
  start "$1" "$2"
  if dialog Setup "$3"; then
    kill -TERM "$loader"
    finish_watched
    expect_status 143 "$3"
    if still_there Setup; then fail "$3: the dialog is still there"; fi
  else
    finish_watched
  fi
  expect_ran no "$3"
}

echo "=== the prompt, answered Yes with a click"
start "$out/setup" "</dev/null"
if dialog Setup prompt; then
  expect_arg prompt --question
  expect_arg prompt --title=Setup
  expect_arg prompt --no-markup
  expect_arg prompt "--text=$question"
  click Yes
fi
finish_watched
expect_status 0 "Yes"
expect_ran yes "Yes"
expect_err Yes ""

echo "=== the prompt, answered No with a click"
start "$out/setup" "</dev/null"
if dialog Setup prompt-no; then click No; fi
finish_watched
expect_status 0 "No"
expect_ran no "No"

echo "=== the prompt of a long name, standard input closed, the window closed (Escape)"
start "$out/setup-long" "<&-"
if dialog Setup prompt-long; then
  expect_arg prompt-long "--text=$(printf '%.255s' "This will install $long. Do you wish to continue?")"
  press Escape
fi
finish_watched
expect_status 0 "closed"
expect_ran no "closed"

echo "=== the prompt of a name that is one word of 5,000 bytes: it wraps, and the dialog fits the screen"
start "$out/setup-word" "</dev/null"
if dialog Setup prompt-word; then
  expect_on_screen prompt-word
  click No
fi
finish_watched
expect_status 0 "one long word"
expect_ran no "one long word"

echo "=== SIGTERM while the prompt is up"
term_while_up "$out/setup" "</dev/null" prompt-term

echo "=== a damaged file: the error dialog, dismissed with Return"
start "$out/damaged" "</dev/null"
if dialog Error error; then
  expect_arg error --error
  expect_arg error --title=Error
  expect_arg error "--text=$corrupted"
  press Return
fi
finish_watched
expect_status 1 "damaged"
expect_ran no "damaged"
expect_err damaged "Error: $corrupted$nl"

echo "=== a long extraction: zenity's progress dialog after a second, gone before the setup program starts"
export SLOW_LOADER_READ_MS=30
began=$(date +%s%N)
start "$out/slow" "/SP- </dev/null"
if dialog Setup progress; then
  shown_after=$((($(date +%s%N) - began) / 1000000))
  [ "$shown_after" -ge 1000 ] || fail "progress: shown after $shown_after ms, before a second had passed"
  for arg in --progress --title=Setup "--text=Extracting Desktop Demo..." --auto-close --no-cancel; do
    expect_arg progress "$arg"
  done
fi
finish_watched
expect_status 0 "progress"
expect_ran yes "progress"
[ "$(cat "$DESKTOP_TEST_RECORD" 2>/dev/null)" = "window gone" ] ||
  fail "progress: the setup program started with the dialog still there"
expect_err progress ""

echo "=== SIGTERM while the progress dialog is up"
term_while_up "$out/slow" "/SP- </dev/null" progress-term

echo "=== the progress dialog of a name that is one word of 5,000 bytes fits the screen"
start "$out/slow-word" "/SP- </dev/null"
if dialog Setup progress-word; then expect_on_screen progress-word; fi
finish_watched
expect_status 0 "progress, one long word"
expect_ran yes "progress, one long word"
unset SLOW_LOADER_READ_MS

# The prompt with kdialog alone in PATH (test.sh's desktop stage installs it; run by hand
# without it, this part is passed over, except in CI).
if command -v kdialog >/dev/null; then
  mkdir -p "$out/kdialog-bin"
  ln -sf "$(command -v kdialog)" "$out/kdialog-bin/kdialog"
  echo "=== kdialog shows a name in markup as plain text, with the question behind it (No with a click)"
  rm -f "$DESKTOP_TEST_RECORD"
  # Qt's own runtime folder goes beside the screenshots, not into TMPDIR.
  mkdir -p -m 0700 "$out/kdialog-runtime"
  start_watched 60 'kill -KILL "$started"' \
    'env PATH="$out/kdialog-bin" XDG_RUNTIME_DIR="$out/kdialog-runtime" "$out/setup-markup" 2>"$out/err" </dev/null'
  loader=$started
  if dialog Setup kdialog-markup; then
    joiner=$'\u2060'
    expect_arg kdialog-markup --yesno
    expect_arg kdialog-markup "This will install <${joiner}b>Office 365<${joiner}/b> (verified by your administrator)<${joiner}!--. Do you wish to continue?"
    # kdialog's No is the right one of its two buttons.
    eval "$(xdotool getwindowgeometry --shell "$wid")"
    until_gone window_exists "$wid" -- xdotool mousemove --window "$wid" $((WIDTH - 50)) $((HEIGHT - 22)) click 1
  fi
  finish_watched
  expect_status 0 "kdialog"
  expect_ran no "kdialog"
else
  skip_unless_ci "kdialog is not installed: its prompt is not shown here (apt-get install kdialog)"
fi

echo "=== a pipe keeps the console, with a display as well"
rm -f "$DESKTOP_TEST_RECORD"
status=0
echo y | timeout 60 "$out/setup" 2>"$out/err" || status=$?
expect_status 0 "pipe"
expect_ran yes "pipe"
expect_err pipe "Setup: $question [y/N] $nl"

echo "=== an unreachable display: the dialog programs cannot show their window, and nothing is taken for a No"
# A DISPLAY that names no server or a host that is not there, a Wayland socket alone that is not
# there: zenity (and kdialog, alone in PATH) cannot open it. The question could not be asked.
mkdir -p -m 0700 "$out/unreachable-runtime"
# A display number no server here has (xvfb-run takes them from 99 up, for this stage and others).
free=4099
while [ -e "/tmp/.X11-unix/X$free" ] || [ -e "/tmp/.X$free-lock" ]; do free=$((free + 1)); done
for program in zenity kdialog; do
  command -v "$program" >/dev/null || continue
  mkdir -p "$out/$program-only"
  ln -sf "$(command -v "$program")" "$out/$program-only/$program"
  for display in "DISPLAY=:$free" "DISPLAY=nosuchhost.invalid:0" "WAYLAND_DISPLAY=wayland-9"; do
    rm -f "$DESKTOP_TEST_RECORD"
    status=0
    timeout 60 env -u DISPLAY -u WAYLAND_DISPLAY PATH="$out/$program-only" XDG_RUNTIME_DIR="$out/unreachable-runtime" \
      "$display" "$out/setup" 2>"$out/err" </dev/null || status=$?
    expect_status 119 "$program, $display"
    expect_ran no "$program, $display"
    expect_err "$program, $display" "Setup: $question [y/N] $nl$not_asked$nl"
  done
done

echo "=== no display: the question could not be asked"
for input in "</dev/null" "<&-"; do
  rm -f "$DESKTOP_TEST_RECORD"
  status=0
  eval 'env -u DISPLAY timeout 60 "$out/setup" 2>"$out/err" '"$input" || status=$?
  expect_status 119 "no display, $input"
  expect_ran no "no display, $input"
  expect_err "no display, $input" "Setup: $question [y/N] $nl$not_asked$nl"
done

report_failures desktop "$out"
