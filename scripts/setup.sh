#!/usr/bin/env bash
# Set-up for a Debian 12 machine: installs the Debian packages that are missing,
# configures and builds, then either starts the program or runs the test suite.
#
#   scripts/setup.sh run [tempa arguments...]   build and start tempa
#   scripts/setup.sh test                       build and run every test (under Xvfb)
#   scripts/setup.sh build                      build only
set -euo pipefail

here=$(cd "$(dirname "$0")/.." && pwd)
build="$here/build"
mode=${1:-run}
[ $# -gt 0 ] && shift

packages=(
  build-essential cmake pkg-config
  libsdl2-dev libglew-dev libgl1-mesa-dev libglu1-mesa-dev libgl1-mesa-dri
  libgtk-3-dev libxi-dev libxtst-dev zlib1g-dev libdeflate-dev libpng-dev libjpeg62-turbo-dev libgtest-dev
  libzip-dev libegl-dev
  clang libclang-rt-dev
  console-setup-linux
  xvfb xauth x11-utils
  desktop-file-utils libxml2-utils shared-mime-info
  dpkg-dev fakeroot lintian appstream man-db gzip
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  sudo=""
  [ "$(id -u)" -ne 0 ] && sudo="sudo"
  $sudo env DEBIAN_FRONTEND=noninteractive apt-get update -qq
  $sudo env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

if [ ! -f "$build/CMakeCache.txt" ]; then
  cmake -S "$here" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo
fi
# The test run builds with warnings as errors, so a warning cannot slip in, and
# builds the file readers' fuzz targets, which the suite runs briefly over their seeds.
if [ "$mode" = test ]; then
  cmake -S "$here" -B "$build" -DTEMPA_STRICT=ON -DTEMPA_FUZZ=ON > /dev/null
fi
cmake --build "$build" -j "$(nproc)"

case "$mode" in
  run)
    exec "$build/tempa" "$@"
    ;;
  test)
    # Everything that needs OpenGL runs on Mesa's software renderer under Xvfb.
    cd "$build"
    exec xvfb-run -a -s "-screen 0 1920x1080x24" \
      ctest --output-on-failure --no-tests=error -j "$(nproc)" "$@"
    ;;
  build)
    ;;
  *)
    echo "usage: $0 run|test|build" >&2
    exit 2
    ;;
esac
