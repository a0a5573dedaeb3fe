#!/usr/bin/env bash
# Installs the build into a temporary prefix and checks what a desktop needs:
# the program, its menu entry, its MIME type (by name and by content), its
# thumbnailer entry and its icons in every size.
#   check_install.sh BUILD_DIR
set -euo pipefail
build=$1
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

cmake --install "$build" --prefix "$prefix" > /dev/null

share=$prefix/share
[ -x "$prefix/bin/tempa" ] || fail "no executable bin/tempa"
desktop=$share/applications/tempa.desktop
mime=$share/mime/packages/tempa.xml
[ -f "$desktop" ] || fail "no $desktop"
[ -f "$mime" ] || fail "no $mime"

desktop-file-validate "$desktop" || fail "desktop-file-validate rejects the menu entry"
grep -qx 'MimeType=application/x-tempa-project;' "$desktop" || fail "menu entry lacks the MIME type"
grep -qx 'Categories=Graphics;2DGraphics;RasterGraphics;' "$desktop" || fail "menu entry categories"
xmllint --noout "$mime" || fail "xmllint rejects the MIME description"

# The MIME database built from our description knows the extension and both
# ways a project file begins.
db=$prefix/mimedb
mkdir -p "$db/packages"
cp "$mime" "$db/packages/"
update-mime-database "$db" 2> /dev/null
grep -q '^50:application/x-tempa-project:\*\.tpj$' "$db/globs2" || fail "no *.tpj glob in globs2"
grep -aq 'Tempa Painter version' "$db/magic" || fail "no signature in the magic database"
grep -aq '<SEGMENT>' "$db/magic" || fail "no segment framing in the magic database"

# The thumbnailer entry: file managers run the headless renderer on projects.
thumbnailer=$share/thumbnailers/tempa.thumbnailer
[ -f "$thumbnailer" ] || fail "no $thumbnailer"
[ "$(head -n1 "$thumbnailer")" = '[Thumbnailer Entry]' ] || fail "thumbnailer group header"
grep -qx 'TryExec=tempa' "$thumbnailer" || fail "thumbnailer TryExec"
grep -qx 'Exec=tempa --render %i %o --size %s' "$thumbnailer" || fail "thumbnailer Exec"
grep -qx 'MimeType=application/x-tempa-project;' "$thumbnailer" || fail "thumbnailer MIME type"
# The installed program takes that command line: a missing project is
# refused with the status for an unreadable file, not as a bad command line.
set +e
"$prefix/bin/tempa" --render "$prefix/none.tpj" "$prefix/out.png" --size 128 2> /dev/null
status=$?
set -e
[ "$status" = 3 ] || fail "tempa --render of a missing project gave status $status"

# Icons: one PNG per size, of that size.
for n in 16 22 24 32 48 64 128 256; do
  icon=$share/icons/hicolor/${n}x${n}/apps/tempa.png
  [ -f "$icon" ] || fail "no $icon"
  # IHDR width and height, big-endian at bytes 16..23.
  read -r w h < <(od -An -tu1 -j16 -N8 "$icon" |
    awk '{print $1*16777216+$2*65536+$3*256+$4, $5*16777216+$6*65536+$7*256+$8}')
  [ "$w" = "$n" ] && [ "$h" = "$n" ] || fail "$icon is ${w}x${h}"
done
echo "install ok"
