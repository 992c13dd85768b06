#!/usr/bin/env bash
# Builds and runs the whole test suite, in stages, and exits nonzero when any of them fails.
# scripts/test.sh --help lists the stages and the options.
#
# The Debian packages of every stage to run are installed first, all at once. The release stage
# runs first; once it has passed, the others run side by side, each in a tree of its own, and
# sizes and install once mingw and aarch64 have finished (they read and pack their stubs). A tree that a stage needs
# from a stage left out is built first, without that stage's tests. Each stage writes into
# build/logs/STAGE.log; the console says when each starts and ends, passed or failed, and how
# long it took, and shows where a failed stage's log names the failure and how it ends.
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/lib/build.sh
. scripts/lib/packages.sh

stages=(release sanitize fuzz desktop mingw aarch64 sizes install)

usage() {
  cat <<'EOF'
usage: scripts/test.sh [--only STAGE[,STAGE...]] [--skip STAGE[,STAGE...]]
       scripts/test.sh --help

Builds and runs the test suite's stages (all of them by default):
  release   the release preset: the stub, the tools and the tests; built, then ctest
  sanitize  the sanitize preset (AddressSanitizer, UndefinedBehaviorSanitizer); built, then ctest
  fuzz      every fuzz target over its seeds and kept reproducers, then 5 seconds of fuzzing each
  desktop   the prompt, the error box and the progress dialog, answered on an X display (Xvfb)
  mingw     loader.exe and demo-setup.exe cross-built with MinGW-w64: their tests,
            distribution files built, signed and installing trees, under Wine; their boxes
            answered on an X display
  aarch64   the 64-bit ARM Linux stub cross-built: its tests and a distribution file under
            qemu-user
  sizes     every stub's size against its budget (bench/stub-size.sh, bench/stub-budgets.txt),
            with its parts from its link map
  install   cmake --install, the CMake package in a consumer project, the Debian package

  --only STAGE[,STAGE...]  run these stages alone (and build the trees they take from others)
  --skip STAGE[,STAGE...]  run every stage but these
Both may be given more than once. release runs first, the others side by side once it has
passed, sizes and install once mingw and aarch64 have finished. Each stage's output goes to
build/logs/STAGE.log. LOADER_JOBS sets how many jobs each build and each ctest runs at once
(default: one per processor). Exit status: 0 when every stage run passed, 1 when one failed or
could not run, 2 for a command line it cannot read.
EOF
}

usage_error() {
  echo "scripts/test.sh: $*" >&2
  echo "usage: scripts/test.sh [--only STAGE[,STAGE...]] [--skip STAGE[,STAGE...]]; see scripts/test.sh --help" >&2
  exit 2
}

# Adds the stages of the comma-separated LIST to the array named ARRAY; an unknown name is a
# usage error.
add_stages() {
  local option=$1 list=$2 name names
  local -n into=$3
  [ -n "$list" ] || usage_error "$option needs a stage"
  IFS=, read -ra names <<<"$list"
  for name in "${names[@]}"; do
    [[ " ${stages[*]} " == *" $name "* ]] || usage_error "$option: no stage '$name' (the stages: ${stages[*]})"
    into+=("$name")
  done
}

only=() skip=()
while [ $# -gt 0 ]; do
  case $1 in
    -h | --help)
      usage
      exit 0
      ;;
    --only | --skip)
      [ $# -ge 2 ] || usage_error "$1 needs a stage"
      add_stages "$1" "$2" "${1#--}"
      shift 2
      ;;
    --only=* | --skip=*)
      option=${1%%=*}
      add_stages "$option" "${1#*=}" "${option#--}"
      shift
      ;;
    *) usage_error "unknown argument '$1'" ;;
  esac
done

# The steps to run, in order: the stages chosen, and the builds of the trees they take from
# stages left out (build-release, build-mingw, build-aarch64).
chosen() { [[ " ${run[*]} " == *" $1 "* ]]; }
run=()
for stage in "${stages[@]}"; do
  if [ ${#only[@]} -gt 0 ] && [[ " ${only[*]} " != *" $stage "* ]]; then continue; fi
  [[ " ${skip[*]} " == *" $stage "* ]] || run+=("$stage")
done
[ ${#run[@]} -gt 0 ] || usage_error "no stage left to run"
steps=()
# distpack, the loader and the test helpers of the release tree.
if ! chosen release && { chosen desktop || chosen mingw || chosen aarch64 || chosen sizes || chosen install; }; then
  steps+=(build-release)
fi
for stage in "${run[@]}"; do
  # The stubs that sizes reads and install packs, built once.
  if [ "$stage" = sizes ] || [ "$stage" = install ]; then
    for tree in mingw aarch64; do
      chosen "$tree" || [[ " ${steps[*]} " == *" build-$tree "* ]] || steps+=("build-$tree")
    done
  fi
  steps+=("$stage")
done

# What each step runs.
step_release() {
  build_preset release
  ctest --preset release -j "$(loader_jobs)"
}
step_sanitize() {
  build_preset sanitize
  ctest --preset sanitize -j "$(loader_jobs)"
}
step_fuzz() { scripts/fuzz.sh --smoke; }
step_desktop() { scripts/test-desktop.sh; }
step_mingw() { scripts/test-win32.sh; }
step_aarch64() { scripts/test-aarch64.sh; }
step_sizes() { bench/stub-size.sh --check build/release build/aarch64 build/mingw; }
step_install() { scripts/test-install.sh; }
step_build-release() { build_preset release; }
step_build-mingw() { build_preset mingw; }
step_build-aarch64() { build_preset aarch64; }

# What each step waits for: the steps that must have passed (the release tree), and those that
# must have ended (the stubs install takes, whose tests may fail without changing them).
declare -A needs_passed needs_ended
for step in "${steps[@]}"; do
  case $step in
    release | build-release) ;;
    *) for first in release build-release; do [[ " ${steps[*]} " != *" $first "* ]] || needs_passed[$step]=$first; done ;;
  esac
done
for step in mingw build-mingw aarch64 build-aarch64; do
  [[ " ${steps[*]} " != *" $step "* ]] || needs_ended[install]+=" $step" needs_ended[sizes]+=" $step"
done

# Every package first: steps side by side then never wait for each other's installation.
packages=()
for step in "${steps[@]}"; do
  # shellcheck disable=SC2207
  packages+=($(stage_packages "${step#build-}"))
done
# shellcheck disable=SC2046
scripts/ensure-packages.sh $(printf '%s\n' "${packages[@]}" | sort -u)

logs=build/logs
mkdir -p "$logs"
began=$SECONDS
say() {
  local t=$((SECONDS - began))
  printf '[%2d:%02d] %-14s %s\n' $((t / 60)) $((t % 60)) "$1" "$2"
}

# Each step runs in a process group of its own, so that an interrupted run ends all of it.
set -m
declare -A result started_at took pid_of step_of
running=()
stop_all() {
  local step
  # No notice of each job killed.
  set +m
  for step in "${running[@]}"; do kill -TERM -- "-${pid_of[$step]}" 2>/dev/null || true; done
  wait 2>/dev/null || true
}
trap 'stop_all; exit 130' INT
trap 'stop_all; exit 143' TERM
trap 'stop_all' EXIT

start_step() {
  local step=$1
  rm -f "$logs/$step.log"
  started_at[$step]=$SECONDS
  say "$step" "started; output in $logs/$step.log"
  ("step_$step") </dev/null >"$logs/$step.log" 2>&1 &
  pid_of[$step]=$!
  step_of[$!]=$step
  running+=("$step")
}

# Where the log of a failed step names a failure, and how it ends.
show_failure() {
  local log=$logs/$1.log
  echo "----- $log: the first lines that name a failure"
  grep -n -m 20 -E 'FAILED|\*\*\*Failed|\*\*\*Timeout|\*\*\*Exception|Not Run|: error:|CMake Error|ninja: build stopped' "$log" |
    cut -c1-400 || echo "(none)"
  echo "----- $log: its last 60 lines"
  tail -n 60 "$log"
  echo "-----"
}

end_step() {
  local step=$1 status=$2
  took[$step]=$((SECONDS - started_at[$step]))
  local kept=()
  for s in "${running[@]}"; do [ "$s" = "$step" ] || kept+=("$s"); done
  running=("${kept[@]}")
  if [ "$status" -eq 0 ]; then
    result[$step]=passed
    say "$step" "passed in ${took[$step]} s"
    # The stages started from now on find the release tree built and leave it as it is.
    case $step in release | build-release) export LOADER_RELEASE_BUILT=1 ;; esac
  else
    result[$step]=failed
    say "$step" "FAILED in ${took[$step]} s (exit $status)"
    show_failure "$step"
  fi
}

say "test.sh" "steps: ${steps[*]}; logs in $logs/"
pending=("${steps[@]}")
while :; do
  waiting=()
  for step in "${pending[@]}"; do
    first=${needs_passed[$step]:-}
    if [ -n "$first" ] && [ -n "${result[$first]:-}" ] && [ "${result[$first]}" != passed ]; then
      result[$step]="not run"
      say "$step" "not run: $first did not pass"
      continue
    fi
    ready=true
    [ -z "$first" ] || [ "${result[$first]:-}" = passed ] || ready=false
    for other in ${needs_ended[$step]:-}; do [ -n "${result[$other]:-}" ] || ready=false; done
    if $ready; then start_step "$step"; else waiting+=("$step"); fi
  done
  pending=("${waiting[@]}")
  [ ${#running[@]} -gt 0 ] || break
  pids=()
  for step in "${running[@]}"; do pids+=("${pid_of[$step]}"); done
  status=0
  wait -n -p ended "${pids[@]}" || status=$?
  end_step "${step_of[$ended]}" "$status"
done
trap - EXIT

echo
printf '%-14s %-8s %s\n' step result time
failed=0
for step in "${steps[@]}"; do
  printf '%-14s %-8s %s\n' "$step" "${result[$step]}" "${took[$step]:+${took[$step]} s}"
  [ "${result[$step]}" = passed ] || failed=1
done
echo "the whole run: $((SECONDS - began)) s"
exit "$failed"
