# Sourced by the scripts of scripts/test.sh's stages: the Debian packages each stage needs, in
# one place. Each script installs its own stage's (scripts/ensure-packages.sh); scripts/test.sh
# installs those of every stage it runs at once, before any starts, so that stages run side by
# side never wait for one another's installation.

# The packages of STAGE, one a word.
stage_packages() {
  # The release tree's (musl-dev for its stub, nlohmann-json3-dev for distpack inspect --json),
  # which every stage but fuzz builds or takes distpack from.
  local native="cmake ninja-build g++ zlib1g-dev musl-dev libgtest-dev nlohmann-json3-dev"
  case $1 in
    # unicode-data: the steering characters of the shown text are checked against it; bindfs:
    # a FUSE file system for TMPDIR.
    release | sanitize) echo "$native unicode-data bindfs" ;;
    fuzz) echo "cmake ninja-build clang libclang-rt-14-dev zlib1g-dev libgtest-dev nlohmann-json3-dev" ;;
    # kdialog too (KDE's frameworks, some 200 MB installed): the prompt is shown with it as well.
    desktop) echo "$native xvfb xauth zenity kdialog xdotool imagemagick" ;;
    # The cross build (loader.exe linked by the -win32 driver) and its tests under Wine; signing
    # (osslsigncode, openssl); the boxes on a display (xvfb ...) and their icons (x11-utils'
    # xprop); the native distpack; the icon and version information read by tools of others
    # (icoutils, exiftool, imagemagick's convert).
    mingw)
      echo "$native g++-mingw-w64-x86-64 g++-mingw-w64-x86-64-posix g++-mingw-w64-x86-64-win32 libz-mingw-w64-dev" \
        "wine googletest" \
        "osslsigncode openssl xvfb xauth xdotool x11-utils imagemagick icoutils libimage-exiftool-perl"
      ;;
    # The target's zlib (for the tests) and musl (for the stub) come from Debian's arm64
    # architecture (multiarch).
    aarch64) echo "$native g++-aarch64-linux-gnu zlib1g-dev:arm64 musl-dev:arm64 qemu-user-static googletest" ;;
    # The stubs' sizes are read from the trees the other stages built.
    sizes) ;;
    # The Windows stub's sections, read by MinGW-w64's objdump.
    install) echo "$native dpkg-dev lintian man-db binutils-mingw-w64-x86-64" ;;
    *)
      echo "stage_packages: no stage $1" >&2
      return 1
      ;;
  esac
}
