#!/bin/sh
# Installs the Debian package as a user would, checks what it put where, exports a page
# without a display, removes the package and checks that nothing of it is left. Needs root
# and changes the system it runs on: meant for a test machine. `make package-check` runs it.
# Usage: check-package.sh build/treliocover_<version>_<arch>.deb
set -eu
Deb=$(realpath "$1")
Work=$(mktemp -d)
trap 'rm -rf "$Work"' EXIT
fail() { echo "check-package: $*" >&2; exit 1; }

DEBIAN_FRONTEND=noninteractive apt-get install -y "$Deb"
dpkg-query -L treliocover > "$Work/files"

# The launcher, the menu and the file type, as the desktop's caches know them after
# Debian's triggers ran.
[ "$(readlink /usr/bin/treliocover)" = /opt/trelio/cover/treliocover ] || fail "no launcher"
[ -x /opt/trelio/cover/treliocover ] || fail "no editor"
[ -f /usr/share/mime/application/x-trelio-cover-project.xml ] || fail "MIME type not registered"
if [ -f /usr/share/applications/mimeinfo.cache ]; then
    grep -q '^application/x-trelio-cover-project=.*treliocover.desktop' \
        /usr/share/applications/mimeinfo.cache || fail "the menu entry does not open projects"
fi

# An empty 64 x 48 project: "QDL02" in UTF-16LE, the size, no fields.
printf 'Q\000D\000L\0000\0002\000\100\000\000\000\060\000\000\000\000\000\000\000' \
    > "$Work/cover.qdl"
env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM \
    treliocover --export "$Work/cover.png" "$Work/cover.qdl" || fail "export failed"
[ "$(head -c 4 "$Work/cover.png" | tail -c 3)" = PNG ] || fail "no PNG written"
treliocover --version

DEBIAN_FRONTEND=noninteractive apt-get purge -y treliocover
while read -r Path; do
    if [ -e "$Path" ] && [ ! -d "$Path" ]; then fail "left behind: $Path"; fi
done < "$Work/files"
[ ! -e /opt/trelio ] || fail "left behind: /opt/trelio"
[ ! -e /usr/share/mime/application/x-trelio-cover-project.xml ] || fail "MIME type still registered"
echo "check-package: installed, used and removed cleanly"
