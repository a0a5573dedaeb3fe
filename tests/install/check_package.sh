#!/usr/bin/env bash
# Builds the Debian package from the build folder with cpack and checks it: its
# contents, lintian (no errors), the AppStream file (appstreamcli), the manual
# page (man). With `--install`, as root only, it then installs the package with
# apt-get as a user would (pulling in what it depends on) and renders a fixture
# project with the installed program; without root that part is skipped (77).
#   check_package.sh BUILD_DIR FIXTURE_TOOL [--install]
set -euo pipefail
build=$(cd "$1" && pwd)
make_fixture=$(realpath "$2")
install=${3:-}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

if [ "$install" = --install ] && [ "$(id -u)" -ne 0 ]; then
  echo "skipped: installing the package needs root"
  exit 77
fi

(cd "$work" && cpack -G DEB --config "$build/CPackConfig.cmake" > cpack.log 2>&1) ||
  { cat "$work/cpack.log" >&2; fail "cpack -G DEB failed"; }
deb=$(ls "$work"/tempa_*.deb 2> /dev/null | head -n1)
[ -n "$deb" ] || fail "cpack made no tempa_*.deb"

if [ "$install" != --install ]; then
  # What the package holds.
  dpkg-deb -c "$deb" | awk '{print $6}' | sed 's|^\./|/|' > "$work/files"
  for f in /usr/bin/tempa /usr/share/applications/tempa.desktop \
           /usr/share/mime/packages/tempa.xml /usr/share/thumbnailers/tempa.thumbnailer \
           /usr/share/icons/hicolor/256x256/apps/tempa.png /usr/share/icons/hicolor/16x16/apps/tempa.png \
           /usr/share/doc/tempa/tempa-help.html /usr/share/doc/tempa/copyright \
           /usr/share/doc/tempa/changelog.Debian.gz /usr/share/man/man1/tempa.1.gz; do
    grep -qx "$f" "$work/files" || fail "the package lacks $f"
  done
  metainfo=$(grep '^/usr/share/metainfo/.*\.metainfo\.xml$' "$work/files" | head -n1)
  [ -n "$metainfo" ] || fail "the package has no AppStream metainfo file"

  # Its dependencies come from the libraries the program links.
  depends=$(dpkg-deb -f "$deb" Depends)
  for lib in libc6 libsdl2 libgtk-3 libglew libpng16 libzip; do
    echo "$depends" | grep -q "$lib" || fail "Depends lacks $lib: $depends"
  done

  lintian --fail-on error "$deb" > "$work/lintian.log" 2>&1 ||
    { cat "$work/lintian.log" >&2; fail "lintian reports errors"; }
  grep '^E:' "$work/lintian.log" && fail "lintian reports errors"

  dpkg-deb -x "$deb" "$work/root"
  appstreamcli validate --no-net "$work/root$metainfo" ||
    fail "appstreamcli rejects $metainfo"
  grep -q '<mediatype>application/x-tempa-project</mediatype>' "$work/root$metainfo" ||
    fail "the metainfo does not provide the project type"
  grep -q '<screenshot type="default">' "$work/root$metainfo" || fail "no screenshot entry"
  grep -q '<content_rating type="oars-1.1"' "$work/root$metainfo" || fail "no content rating"

  page=$(MANWIDTH=80 man -l "$work/root/usr/share/man/man1/tempa.1.gz" 2> "$work/man.err" | col -b)
  [ ! -s "$work/man.err" ] || { cat "$work/man.err" >&2; fail "man warns about the page"; }
  for heading in NAME SYNOPSIS OPTIONS "EXIT STATUS" FILES ENVIRONMENT; do
    echo "$page" | grep -q "^$heading" || fail "the manual page has no $heading section"
  done
  for word in --ui-scale --render --replay GDK_SCALE XDG_STATE_HOME Xft.dpi; do
    echo "$page" | grep -q -- "$word" || fail "the manual page does not mention $word"
  done
  echo "package ok"
  exit 0
fi

# Installs as a user would: apt-get resolves what the package depends on. A
# package that was not installed before is removed again afterwards.
export DEBIAN_FRONTEND=noninteractive
if ! dpkg-query -W -f='${Status}' tempa 2> /dev/null | grep -q "install ok installed"; then
  trap 'apt-get remove -y -qq -o DPkg::Lock::Timeout=600 tempa > /dev/null 2>&1; rm -rf "$work"' EXIT
fi
apt-get install -y -qq -o DPkg::Lock::Timeout=600 "$deb" > "$work/apt.log" 2>&1 ||
  { cat "$work/apt.log" >&2; fail "apt-get install of the package failed"; }
[ -x /usr/bin/tempa ] || fail "the installed package has no /usr/bin/tempa"
"$make_fixture" "$work/fixture.tpj"
/usr/bin/tempa --render "$work/fixture.tpj" "$work/out.png" ||
  fail "the installed tempa --render failed with status $?"
read -r w h < <(od -An -tu1 -j16 -N8 "$work/out.png" |
  awk '{print $1*16777216+$2*65536+$3*256+$4, $5*16777216+$6*65536+$7*256+$8}')
[ "$w" = 64 ] && [ "$h" = 48 ] || fail "the rendered picture is ${w}x${h}, not 64x48"
echo "installed package ok"
