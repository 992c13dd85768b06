# Sourced by the scripts that run loader.exe under Wine, first thing, before they change folder.
#
# Wine maps every program's shared user data at a fixed address, 0x7ffe0000, while the kernel
# starts a process's heap at a random place in the gigabyte above Wine's loader (0x7d000000): now
# and then the two meet and the program ends at start, "failed to map the shared user data"
# (about one start in 10,000 here, so now and then one in a run of the suites). The script is
# run again with address-space randomisation off, where the heap starts low at the same place,
# and every Wine program it starts inherits that.
if [ -z "${LOADER_WINE_FIXED_LAYOUT:-}" ] && setarch "$(uname -m)" -R true 2>/dev/null; then
  exec env LOADER_WINE_FIXED_LAYOUT=1 setarch "$(uname -m)" -R "$0" "$@"
fi
# Wine reads Unix file names in the character set of the locale its server started in: the
# tests name folders in Cyrillic and CJK.
export LC_ALL=C.UTF-8

# Sets $wine and $wineserver, once Wine is installed. Debian installs the 64-bit Wine as wine
# and wineserver, or only under /usr/lib/wine.
find_wine() {
  wineserver=$(command -v wineserver || echo /usr/lib/wine/wineserver64)
  wine=$(command -v wine || echo /usr/lib/wine/wine64)
}

# Stops the wineserver of $WINEPREFIX, if one runs, and awaits its end.
stop_wineserver() {
  "$wineserver" -k >/dev/null 2>&1 || true
  "$wineserver" -w >/dev/null 2>&1 || true
}

# Stops a wineserver left from an earlier run before $WINEPREFIX is made afresh; the wineserver
# is stopped again when the script ends (a script with more to do then sets its own trap, which
# calls stop_wineserver).
fresh_wine_prefix() {
  stop_wineserver
  rm -rf "$WINEPREFIX"
  mkdir -p "$WINEPREFIX"
  trap stop_wineserver EXIT
}

# The Windows name of a path here: the Unix root is the drive Z:.
winpath() { printf 'Z:%s' "${1//\//\\}"; }
