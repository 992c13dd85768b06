#!/usr/bin/env bash
# A distribution file made by the native distpack with the aarch64 stub ($STUB), run under
# qemu-user ($EMULATOR) as `qemu-aarch64-static ./FILE` from its folder (by a relative path:
# the loader must still name itself in full), with a #!/bin/sh setup program, which the host
# runs natively: the prompt answered through a pipe, /SP-, the exact argument vector, the exit
# code passed on, a damaged file; every check also finds nothing left in $TMPDIR.
# Usage: dist_check.sh CHECK, by ctest (CMakeLists.txt beside this file).
. "$(dirname "$0")/../check_support.sh"
require "${EMULATOR:?}"

prompt="Setup: This will install ARM demo. Do you wish to continue? [y/N] "
corrupted="Error: The setup files are corrupted. Please obtain a new copy of the program."

# run INPUT EXPECTED-EXIT EXPECTED-STDERR FILE ARGS...: runs FILE of $WORK under the emulator
# from $WORK, with INPUT through a pipe and SETUP_EXIT from $setup_exit, in the check's folder
# $dir (its TMPDIR, its record); a failure begins with $row, when set. The exit status is the
# loader's alone.
setup_exit="" row=""
run() {
  local input=$1 want=$2 want_err=$3 file=$4 status=0
  shift 4
  rm -f "$dir/record"
  mkdir -p "$dir/tmp"
  (set +o pipefail; cd "$WORK" &&
    printf '%s' "$input" | TMPDIR="$dir/tmp" RECORD="$dir/record" SETUP_EXIT="$setup_exit" \
      "$EMULATOR" "./$file" "$@" 2>"$dir/err") || status=$?
  [ "$status" -eq "$want" ] || fail "${row:+$row: }exit $status, not $want"
  [ "$(cat "$dir/err")" = "$want_err" ] || fail "${row:+$row: }standard error says: $(cat "$dir/err")"
  [ -z "$(ls -A "$dir/tmp")" ] || fail "${row:+$row: }left in \$TMPDIR: $(ls -A "$dir/tmp")"
}
ran() { [ -f "$dir/record" ]; }

check=$1
[ "$check" = Setup ] || check_folder "$check"
case $check in
  Setup)
    fresh_work
    # The setup program records its own path and its arguments, one to a line, and ends as
    # SETUP_EXIT says ("signal" ends it by SIGUSR1).
    cat >"$WORK/setup.sh" <<'SETUP'
#!/bin/sh
for a in "$0" "$@"; do printf '%s\n' "$a"; done >"$RECORD"
[ "$SETUP_EXIT" = signal ] && kill -USR1 $$
exit "${SETUP_EXIT:-0}"
SETUP
    chmod +x "$WORK/setup.sh"
    "$DISTPACK" build -o "$WORK/arm-setup" --app-name "ARM demo" --setup "$WORK/setup.sh" --stub "$STUB"
    echo "the stub: $(stat -c %s "$STUB") bytes, $(file -b "$STUB" 2>/dev/null || echo "(no file command)")"
    # One byte of the setup program's stream changed: the loader must refuse to run it.
    cp "$WORK/arm-setup" "$WORK/damaged"
    at=$(($(field "$WORK/arm-setup" OffsetEXE) + 10))
    printf '\xff' | dd of="$WORK/damaged" bs=1 seek="$at" conv=notrunc status=none
    ;;
  InspectNamesTheProcessor)
    report=$("$DISTPACK" inspect "$WORK/arm-setup")
    grep -qx "stub: ELF, processor aarch64 (e_machine 183)" <<<"$report" || fail "inspect: $report"
    ;;
  TheStubCarriesItsMarkThroughTheLink)
    # As distpack finds it, and as binutils' readelf lists the note.
    require readelf
    grep -qx "  mark: setup loader ${VERSION:?}" <<<"$("$DISTPACK" inspect "$WORK/arm-setup")" ||
      fail "inspect finds no mark: $("$DISTPACK" inspect "$WORK/arm-setup" | sed -n 3p)"
    readelf --notes "$STUB" | grep -A2 "^  SetupLoader " |
      grep -q "description data: $(printf '%s' "$VERSION" | od -An -tx1 | xargs)" ||
      fail "readelf finds no mark in $STUB: $(readelf --notes "$STUB")"
    ;;
  AnsweredYesTheSetupProgramRuns)
    run $'y\n' 0 "$prompt" arm-setup
    ran || fail "the setup program did not run"
    ;;
  AnsweredNoNothingRuns)
    run $'n\n' 0 "$prompt" arm-setup
    ! ran || fail "the setup program ran"
    ;;
  WithoutThePromptTheSetupProgramGetsItsExactArgv)
    run "" 0 "" arm-setup /SP- "a b" $'c\td' last
    if ran; then
      self=$(sed -n 1p "$dir/record")
      case "$self" in "$dir/tmp"/INS*/INS*.tmp) ;; *) fail "the setup program ran as $self" ;; esac
      expected=$(printf '%s\n' /SL "$WORK/arm-setup" "$(field "$WORK/arm-setup" Offset0)" \
        "$(field "$WORK/arm-setup" Offset1)" /SP- "a b" $'c\td' last)
      [ "$(sed 1d "$dir/record")" = "$expected" ] || fail "the argument vector: $(sed 1d "$dir/record" | tr '\n' '|')"
    else
      fail "the setup program did not run"
    fi
    ;;
  TheSetupProgramsExitCodeIsPassedOn)
    for setup_exit in 42 255 signal; do
      want=$setup_exit row="setup program exit $setup_exit"
      [ "$setup_exit" != signal ] || want=$((128 + $(kill -l USR1)))
      run "" "$want" "" arm-setup /SP-
      ran || fail "$row: it did not run"
    done
    ;;
  ADamagedFileRunsNothing)
    run "" 1 "$corrupted" damaged /SP-
    ! ran || fail "the setup program ran"
    ;;
  *)
    echo "dist_check.sh: no check $check" >&2
    exit 2
    ;;
esac
end_check
