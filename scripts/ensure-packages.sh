#!/usr/bin/env bash
# Installs the Debian packages named as arguments that are not installed yet; a package of a
# foreign architecture (zlib1g-dev:arm64) adds that architecture first. Needs root (or sudo)
# only when something is missing.
set -euo pipefail

missing() {
  local pkg
  for pkg in "$@"; do
    dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q "install ok installed" || echo "$pkg"
  done
}

mapfile -t needed < <(missing "$@")
[ ${#needed[@]} -eq 0 ] && exit 0
SUDO=""
[ "$(id -u)" -eq 0 ] || SUDO="sudo"
# One installation at a time on this machine, among these scripts of every checkout (apt's own
# locks are waited for below, but the package lists' lock of apt-get update is not); who waited
# finds what the other installed.
lock=/tmp/setup-loader-packages.lock
: >>"$lock" 2>/dev/null || true
exec 9<"$lock"
flock 9
mapfile -t needed < <(missing "${needed[@]}")
[ ${#needed[@]} -eq 0 ] && exit 0
echo "Installing: ${needed[*]}" >&2
for pkg in "${needed[@]}"; do
  arch=${pkg#*:}
  [ "$arch" != "$pkg" ] || continue
  if [ "$arch" != "$(dpkg --print-architecture)" ] && ! grep -qx "$arch" <<<"$(dpkg --print-foreign-architectures)"; then
    echo "Adding the $arch architecture" >&2
    $SUDO dpkg --add-architecture "$arch"
  fi
done
# The package lists may be missing on a fresh machine, and lack a newly added architecture's.
$SUDO apt-get update -qq -o DPkg::Lock::Timeout=300
$SUDO apt-get install -y -qq -o DPkg::Lock::Timeout=300 "${needed[@]}"
