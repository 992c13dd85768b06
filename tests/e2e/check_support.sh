# Sourced by the end-to-end checks that ctest runs as scripts: distribution files that the
# native distpack makes with a cross build's stub, run under the emulator or Wine. A check
# script is run as `SCRIPT CHECK` (ScriptChecks.cmake): CHECK Setup makes the files in $WORK
# that the other checks run, each in a folder of its own, side by side.
set -euo pipefail
. "$(dirname "${BASH_SOURCE[0]}")/../../scripts/lib/ci.sh"

# Without a native distpack (the release preset's, $DISTPACK) or a tool a check needs, the
# check cannot run here: it is skipped (77, ctest's SKIP_RETURN_CODE), and fails in CI.
require() {
  local what
  for what in "$@"; do
    if [ "${what#/}" != "$what" ]; then
      [ -x "$what" ] && continue
      skip_unless_ci "$what is not built: build the release preset first (scripts/test.sh does)"
    else
      command -v "$what" >/dev/null && continue
      skip_unless_ci "$what is not installed (scripts/test.sh installs it)"
    fi
    exit 77
  done
}
require "${DISTPACK:?}"

failures=0
fail() {
  echo "FAILED: $*"
  failures=$((failures + 1))
}

# Ends a check: exit 1 after any failure.
end_check() {
  [ "$failures" -eq 0 ] || exit 1
  echo "passed"
}

# A folder of the check's own under $WORK, made afresh; its path goes into $dir.
check_folder() {
  dir=$WORK/checks/$1
  rm -rf "$dir"
  mkdir -p "$dir"
}

# Starts Setup afresh.
fresh_work() {
  rm -rf "$WORK"
  mkdir -p "$WORK"
}

# The field NAME of the offset table of FILE, as distpack inspect lists it.
field() { "$DISTPACK" inspect "$1" | awk -v name="$2" '$1 == name { print $2; exit }'; }
