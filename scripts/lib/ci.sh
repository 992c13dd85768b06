# Sourced by every script and check that behaves otherwise in CI: one reading of CI for all.

# Whether this run is CI's. The variable CI decides, as CI services set it (GitHub Actions,
# GitLab CI and most others set CI=true): set to anything but empty, 0, false, no or off (in any
# letter case), it is CI.
in_ci() {
  local value=${CI:-}
  case ${value,,} in
    "" | 0 | false | no | off) return 1 ;;
  esac
  return 0
}

# A part that cannot run here is said plainly and passed over; in CI, where every part must
# run, the same is a failure (exit 1).
skip_unless_ci() {
  echo "skipped: $*"
  if in_ci; then
    echo "FAILED: CI must run this part" >&2
    exit 1
  fi
}
