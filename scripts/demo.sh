#!/usr/bin/env bash
# Builds everything, packs examples/ with the demo setup program into one distribution file
# and runs it: answer the prompt with y, and the sample files are installed into
# build/demo/installed/. Arguments are passed on to the distribution file (try /SP-).
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/lib/build.sh
. scripts/lib/packages.sh
# shellcheck disable=SC2046
scripts/ensure-packages.sh $(stage_packages release)
build_preset release

bin=build/release/loader
out=build/demo
mkdir -p "$out"
rm -rf "$out/installed"
"$bin/distpack" build -o "$out/examples-setup" --app-name "the demo application" \
  --setup "$bin/demo-setup" --files examples
echo "Made $out/examples-setup; running it:"
status=0
"$out/examples-setup" "/DIR=$out/installed" "$@" || status=$?
if [ "$status" -eq 0 ] && [ -d "$out/installed" ]; then
  echo "Now try: $out/installed/hello.sh"
fi
exit "$status"
