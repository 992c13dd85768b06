# Sourced by the scripts that answer dialogs on an X display of their own, as a user would
# (scripts/test-desktop.sh, scripts/test-win32-desktop.sh): the display, the run of a program
# under a watchdog, waiting for a window, screenshots, input given until it is taken, and the
# count of failures.

# run_on_own_display MARKER SCRIPT [ARG...]: the first time, runs SCRIPT again (which must then
# source this file again) with MARKER=1 set, on a display of its own: xvfb-run -a takes the
# first free display number, and takes the next should another server start on that one first
# (Debian's xvfb-run tries up to ten). The second time, on that display, it returns.
run_on_own_display() {
  local marker=$1 script=$2
  shift 2
  if [ -z "${!marker:-}" ]; then
    exec env "$marker=1" xvfb-run -a -s "-screen 0 1024x768x24" "$script" "$@"
  fi
  [ -n "${DISPLAY:-}" ] || {
    echo "FAILED: no display" >&2
    exit 1
  }
  unset WAYLAND_DISPLAY
}

failures=0
fail() {
  echo "FAILED: $*" >&2
  failures=$((failures + 1))
}

# Ends the script: 1 after any failure. NAME names the suite, OUT the folder of screenshots.
report_failures() {
  local name=$1 out=$2
  if [ "$failures" -ne 0 ]; then
    echo "$name: $failures failures; screenshots in $out" >&2
    exit 1
  fi
  echo "$name: passed; screenshots in $out"
}

# start_watched SECONDS ON_TIMEOUT COMMAND: runs COMMAND (a line of shell, with its
# redirections) in the background; its pid goes into $started. Should it still run after
# SECONDS, ON_TIMEOUT (a line of shell, which sees $started) ends it.
start_watched() {
  local seconds=$1 on_timeout=$2
  eval "$3 &"
  started=$!
  (sleep "$seconds" && eval "$on_timeout") >/dev/null 2>&1 &
  watchdog=$!
}

# Waits for the program start_watched started; its exit code goes into $status.
finish_watched() {
  status=0
  wait "$started" || status=$?
  kill "$watchdog" 2>/dev/null || true
  wait "$watchdog" 2>/dev/null || true
}

# wait_for_window TITLE SECONDS: prints the id of the first visible window titled exactly TITLE
# once one is there; fails after SECONDS without one.
wait_for_window() {
  local wid
  wid=$(timeout "$2" xdotool search --sync --onlyvisible --name "^$1\$" | head -n 1) || true
  [ -n "$wid" ] && echo "$wid"
}

# Whether the window WID is still there.
window_exists() { xdotool getwindowname "$1" >/dev/null 2>&1; }

# Whether a visible window titled exactly TITLE is there.
titled_window_shown() { xdotool search --onlyvisible --name "^$1\$" >/dev/null 2>&1; }

# screenshot FILE [SETTLE]: the whole screen as FILE (a PNG), once the window just shown has had
# SETTLE seconds (0.5 by default) to draw itself.
screenshot() {
  sleep "${2:-0.5}"
  import -window root "$1"
}

# until_gone PRESENT... -- INPUT...: gives the input of the command INPUT until the command
# PRESENT says its window is gone. Input that reaches a busy display (or a busy Wine) before the
# window takes it is lost, so it is given again every 2 s, for 20 s at most; once the window is
# gone a repeat can reach nothing.
until_gone() {
  local present=()
  while [ "$1" != -- ]; do
    present+=("$1")
    shift
  done
  shift
  local i
  for i in $(seq 10); do
    "$@" || true
    for _ in 1 2 3 4; do
      "${present[@]}" || return 0
      sleep 0.5
    done
  done
  fail "the window took no answer (${present[*]})"
}

# press_key KEY [WID]: the key KEY as a user presses it. Keys go to the window that has the
# focus: with WID, that window is given it first (without a window manager nothing gives it).
press_key() {
  if [ $# -gt 1 ]; then
    xdotool windowfocus --sync "$2" && xdotool key --clearmodifiers "$1"
  else
    xdotool key "$1"
  fi
}
