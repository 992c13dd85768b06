#!/usr/bin/env bash
# A Windows distribution file made by the native distpack ($DISTPACK) with loader.exe ($STUB)
# and the recording setup program ($SETUP): nothing in the formats differs from a Linux one,
# only the stub. Usage: built_file_check.sh CHECK, by ctest (CMakeLists.txt beside this file).
. "$(dirname "$0")/wine_check_support.sh"

check=$1
[ "$check" = Setup ] || check_folder "$check"
case $check in
  Setup)
    fresh_work
    "$DISTPACK" build -o "$WORK/setup.exe" --app-name "Windows demo" --no-prompt --stub "${STUB:?}" --setup "${SETUP:?}"
    ;;
  InspectFindsItSound)
    "$DISTPACK" inspect "$WORK/setup.exe" >"$dir/report" || fail "distpack inspect: $(cat "$dir/report")"
    ;;
  TheStubCarriesItsMarkThroughTheLink)
    # As distpack finds it, and as binutils' objdump dumps the section.
    require "${OBJDUMP:?}"
    "$DISTPACK" inspect "$WORK/setup.exe" >"$dir/report" || true
    grep -qx "  mark: setup loader ${VERSION:?}" "$dir/report" || fail "inspect finds no mark: $(sed -n 3p "$dir/report")"
    "$OBJDUMP" -s -j .slmark "$STUB" >"$dir/section" 2>&1 || true
    # The note's owner, "SetupLoader", in the dump's hexadecimal words, the lines joined.
    awk '/^ [0-9a-f]+ / { printf "%s%s%s%s", $2, $3, $4, $5 }' "$dir/section" | grep -q 53657475704c6f6164657200 ||
      fail "objdump finds no mark in $STUB: $(cat "$dir/section")"
    ;;
  TheSetupProgramRunsWithTheCommandLineAndItsExitCodeIsPassedOn)
    run_under_wine run "$WORK/setup.exe" /x "a b"
    status=$(cat "$dir/run.status")
    [ "$status" -eq 5 ] || fail "exit $status, not the setup program's 5"
    grep -q ' /SL .* /x "a b"$' "$dir/run.record" 2>/dev/null ||
      fail "the record: $(cat "$dir/run.record" 2>/dev/null || echo "(none: the setup program did not run)")"
    ;;
  *)
    echo "built_file_check.sh: no check $check" >&2
    exit 2
    ;;
esac
end_check
