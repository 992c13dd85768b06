#!/bin/sh
# 200 runs of one distribution file at once, in one TMPDIR, a tenth of them killed (SIGKILL) on
# the way: each run that was not killed finds its own temporary file and private folder there
# while its setup program runs (no other run's sweep touched them), and once every run has
# ended and one more has run, nothing is left in TMPDIR. Usage: concurrent_runs_check.sh
# DISTPACK LOADER WORK
set -eu
distpack=$1 loader=$2 work=$3
runs=200
rm -rf "$work"
mkdir -p "$work/tmp"
export TMPDIR="$work/tmp"

cat >"$work/setup.sh" <<'SETUP'
#!/bin/sh
# Its own file and folder, there from its start to its end.
[ -f "$0" ] && [ -d "${0%/*}" ] || exit 3
sleep 0.3
[ -f "$0" ] && [ -d "${0%/*}" ] || exit 4
exit 0
SETUP
chmod +x "$work/setup.sh"
"$distpack" build -o "$work/dist" --app-name "Crowd" --setup "$work/setup.sh" --no-prompt --stub "$loader" >/dev/null

pids=""
i=0
while [ $i -lt $runs ]; do
  "$work/dist" 2>"$work/err.$i" &
  pids="$pids $!"
  i=$((i + 1))
done
# Every tenth run killed, while it extracts or while its setup program runs.
sleep 0.2
i=0
for pid in $pids; do
  [ $((i % 10)) -eq 0 ] && kill -KILL "$pid" 2>/dev/null || true
  i=$((i + 1))
done

failed=0
i=0
for pid in $pids; do
  rc=0
  wait "$pid" || rc=$?
  if [ $((i % 10)) -ne 0 ] && [ $rc -ne 0 ]; then
    echo "FAILED: run $i ended with $rc: $(cat "$work/err.$i")" >&2
    failed=$((failed + 1))
  fi
  i=$((i + 1))
done
# What the killed runs' setup programs were doing ends with them.
sleep 0.5
"$work/dist" 2>"$work/err.last" || { echo "FAILED: the last run: $(cat "$work/err.last")" >&2; failed=$((failed + 1)); }
left=$(ls -A "$TMPDIR")
if [ -n "$left" ]; then
  echo "FAILED: left in TMPDIR: $left" >&2
  failed=$((failed + 1))
fi
[ $failed -eq 0 ] || exit 1
echo "$runs runs, $((runs / 10)) of them killed: every living run's files stayed, nothing is left"
