# Sourced by the scripts that build a preset: how many jobs, and the release tree the others
# take distpack, the loader and their helpers from. Run from the project's root.

# Compilations a build runs at once, and tests ctest runs at once: LOADER_JOBS, else one per
# processor.
loader_jobs() { echo "${LOADER_JOBS:-$(nproc)}"; }

# Configures PRESET's tree and builds it (the TARGETs named, else all). Ninja starts no further
# compilation while the machine is loaded beyond its processors, so that stages built side by
# side, and others' work on the same machine, share it instead of crowding it.
build_preset() {
  local preset=$1
  shift
  local targets=()
  [ $# -eq 0 ] || targets=(--target "$@")
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset" -j "$(loader_jobs)" "${targets[@]}" -- -l "$(getconf _NPROCESSORS_ONLN)"
}

# The release tree, with at least the TARGETs named built. scripts/test.sh builds the whole tree
# before the stages that use it start side by side and says so (LOADER_RELEASE_BUILT=1): then it
# is neither configured nor built again, which two stages at once would do in one tree.
release_build() {
  [ "${LOADER_RELEASE_BUILT:-}" = 1 ] && return 0
  build_preset release "$@"
}
