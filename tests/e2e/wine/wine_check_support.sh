# Sourced by the checks that run loader.exe under Wine ($WINE), in the Wine prefix that
# scripts/test-win32.sh sets up (WINEPREFIX, from the mingw test preset), headless: a message
# box returns at once.
. "$(dirname "${BASH_SOURCE[0]}")/../../../scripts/wine-env.sh"
. "$(dirname "${BASH_SOURCE[0]}")/../check_support.sh"
require "${WINE:?}"

# run_under_wine NAME FILE ARG...: runs FILE under Wine with record_setup's record in
# $dir/NAME.record and its exit code 5; the loader's exit code goes into $dir/NAME.status.
run_under_wine() {
  local name=$1 file=$2 status=0
  shift 2
  LOADER_TEST_RECORD=$(winpath "$dir/$name.record") LOADER_TEST_EXIT=5 "$WINE" "$file" "$@" \
    </dev/null >/dev/null 2>&1 || status=$?
  echo "$status" >"$dir/$name.status"
}
