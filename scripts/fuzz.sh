#!/usr/bin/env bash
# Builds the fuzz targets with clang (libFuzzer, AddressSanitizer, UndefinedBehaviorSanitizer)
# into build/fuzz and runs them; tests/fuzz/README.md describes the targets.
#
#   scripts/fuzz.sh [SECONDS] [TARGET...]  runs each target (all by default) for SECONDS
#                                          (default 60) on its own corpus in build/fuzz/corpus/,
#                                          seeded from tests/fuzz/corpus/; FUZZ_JOBS=N runs N
#                                          targets at once (default 1)
#   scripts/fuzz.sh --smoke                the CI stage: the mutators' test, every target over
#                                          its seeds and kept reproducers, then 5 seconds each
#   scripts/fuzz.sh --coverage TARGET [CORPUS...]
#                                          line coverage of the code under test (llvm-cov) when
#                                          TARGET, built for coverage into build/fuzz-cov, runs
#                                          over the corpus folders (by default its corpus in
#                                          build/fuzz/corpus/ and its seeds); FUZZ_COVERAGE_DIRS
#                                          names the source folders to count
#
# Findings land in build/fuzz/findings/ and make the script fail; logs in build/fuzz/logs/.
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/lib/packages.sh
smoke=false
seconds=60
if [ "${1:-}" = "--coverage" ]; then
  [ $# -ge 2 ] || { echo "usage: scripts/fuzz.sh --coverage TARGET [CORPUS...]" >&2; exit 2; }
  target=$2
  shift 2
  # shellcheck disable=SC2046
  scripts/ensure-packages.sh $(stage_packages fuzz) llvm-14
  flags="-fprofile-instr-generate -fcoverage-mapping"
  cmake -S . -B build/fuzz-cov -G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_C_COMPILER=clang \
    -DCMAKE_CXX_COMPILER=clang++ -DLOADER_STATIC=OFF -DLOADER_BUILD_FUZZ=ON -DLOADER_BUILD_BENCH=OFF \
    "-DCMAKE_CXX_FLAGS=$flags" "-DCMAKE_C_FLAGS=$flags" >/dev/null
  cmake --build build/fuzz-cov --target "$target" -j "${FUZZ_BUILD_JOBS:-8}" >/dev/null
  [ $# -gt 0 ] || set -- "build/fuzz/corpus/$target" "tests/fuzz/corpus/$target"
  profiles=build/fuzz-cov/profiles/$target
  rm -rf "$profiles" && mkdir -p "$profiles"
  LLVM_PROFILE_FILE="$profiles/%p.profraw" "build/fuzz-cov/tests/fuzz/$target" -runs=0 "$@" >/dev/null 2>&1
  llvm-profdata-14 merge -sparse "$profiles"/*.profraw -o "$profiles.profdata"
  # By default the code under test: the formats, the inflater, the main sequence, the runtime,
  # the host's portable side, the platform services and the tools' readers.
  # shellcheck disable=SC2086
  llvm-cov-14 report "build/fuzz-cov/tests/fuzz/$target" -instr-profile="$profiles.profdata" \
    -ignore-filename-regex='/(tests|writer|host/fake)/|/tools/(demo-setup|distpack/(build|tree|progress|stub|dist_builder|main))' \
    ${FUZZ_COVERAGE_DIRS:-payload inflate loader runtime host platform tools}
  exit 0
fi
if [ "${1:-}" = "--smoke" ]; then
  smoke=true
  shift
elif [[ "${1:-}" =~ ^[0-9]+$ ]]; then
  seconds=$1
  shift
fi

# shellcheck disable=SC2046
scripts/ensure-packages.sh $(stage_packages fuzz)
flags="-fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer"
cmake -S . -B build/fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_C_COMPILER=clang \
  -DCMAKE_CXX_COMPILER=clang++ -DLOADER_STATIC=OFF -DLOADER_BUILD_FUZZ=ON -DLOADER_BUILD_BENCH=OFF \
  -DLOADER_WERROR=ON "-DCMAKE_CXX_FLAGS=$flags" "-DCMAKE_C_FLAGS=$flags" >/dev/null
cmake --build build/fuzz --target fuzz_all -j "${FUZZ_BUILD_JOBS:-8}"

mapfile -t targets < <(if [ $# -gt 0 ]; then printf '%s\n' "$@"; else cat build/fuzz/fuzz-targets.txt; fi)
fuzz=build/fuzz/tests/fuzz
mkdir -p build/fuzz/findings build/fuzz/logs
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1

# One target: its seeds (and whatever reproducers are kept beside them) are read, never written.
run() {
  local target=$1 work=$2
  shift 2
  local seeds=()
  [ -d "tests/fuzz/corpus/$target" ] && seeds=("tests/fuzz/corpus/$target")
  mkdir -p "$work"
  "$fuzz/$target" -max_len=262144 -timeout=25 -print_final_stats=1 \
    -artifact_prefix="build/fuzz/findings/$target-" "$@" "$work" "${seeds[@]}" >"build/fuzz/logs/$target.log" 2>&1
}

# What a finished run says: executions, rate, coverage, corpus.
summary() {
  local log=build/fuzz/logs/$1.log
  local last execs rate
  last=$(grep -E '^#[0-9]+' "$log" | tail -1 | grep -oE 'cov: [0-9]+ ft: [0-9]+ corp: [0-9]+/[0-9A-Za-z]+' || true)
  execs=$(grep -oE 'number_of_executed_units: [0-9]+' "$log" | grep -oE '[0-9]+$' || echo '?')
  rate=$(grep -oE 'average_exec_per_sec: +[0-9]+' "$log" | grep -oE '[0-9]+$' || echo '?')
  printf '  %-20s %s executions, %s/s, %s\n' "$1" "$execs" "$rate" "$last"
}

failed=()
if $smoke; then
  "$fuzz/fuzz_mutator_test" --gtest_brief=1
  for t in "${targets[@]}"; do
    rm -rf "build/fuzz/smoke/$t"
    # -runs=0 executes every input in both folders once; a reproducer kept there fails again.
    # The few seconds of fuzzing behind it start from a fixed seed, so that a run of CI walks
    # the same mutations as the last one (as far as its speed takes it) and a new finding comes
    # from a change, not from the draw.
    if ! run "$t" "build/fuzz/smoke/$t" -runs=0 || ! run "$t" "build/fuzz/smoke/$t" -seed=1 -max_total_time=5; then
      failed+=("$t")
    fi
    summary "$t"
  done
else
  running=0
  for t in "${targets[@]}"; do
    rm -f "build/fuzz/logs/$t.failed"
    run "$t" "build/fuzz/corpus/$t" -max_total_time="$seconds" || touch "build/fuzz/logs/$t.failed" &
    running=$((running + 1))
    if [ "$running" -ge "${FUZZ_JOBS:-1}" ]; then
      wait -n || true
      running=$((running - 1))
    fi
  done
  wait
  for t in "${targets[@]}"; do
    [ -e "build/fuzz/logs/$t.failed" ] && failed+=("$t")
    summary "$t"
  done
fi

if [ ${#failed[@]} -gt 0 ]; then
  echo "fuzz: a finding in ${failed[*]}: see build/fuzz/logs/ and build/fuzz/findings/; keep its" >&2
  echo "reproducer in tests/fuzz/corpus/<target>/ once the fault is mended (tests/fuzz/README.md)" >&2
  exit 1
fi
