#!/bin/sh
# Installs the Debian package as a user would, checks what it put where, opens a project
# from the menu entry as a desktop starts it (in Xvfb), exports a page without a display,
# removes and purges the package and checks that the machine is as it was before. Needs
# root, Xvfb and xdotool, and changes the system it runs on: meant for a test machine.
# `make package-check` runs it.
# Usage: check-package.sh build/treliocover_<version>-<revision>_<arch>.deb
set -eu
Deb=$(realpath "$1")
Work=$(mktemp -d)
XvfbPid=""
EditorPid=""
cleanup() {
    [ -z "$EditorPid" ] || kill "$EditorPid" 2>/dev/null || true
    [ -z "$XvfbPid" ] || kill "$XvfbPid" 2>/dev/null || true
    wait 2>/dev/null || true
    rm -rf "$Work"
}
trap cleanup EXIT
fail() { echo "check-package: $*" >&2; exit 1; }
for Tool in Xvfb xdotool; do
    command -v "$Tool" > /dev/null || fail "$Tool is needed (make package-check installs it)"
done
Id=$(dpkg-deb --fsys-tarfile "$Deb" | tar -t | sed -n 's|^\./usr/share/metainfo/\(.*\)\.metainfo\.xml$|\1|p')
[ -n "$Id" ] || fail "no AppStream metadata in the package"

# The machine outside the package manager's own records and logs: every path with its
# type and mode, and the content of the caches Debian's triggers rebuild.
snapshot() {
    find /usr /opt /etc /var/lib /var/cache -xdev \
        \( -path /var/lib/dpkg -o -path /var/lib/apt -o -path /var/cache/apt \
           -o -path /var/cache/debconf -o -path /var/cache/ldconfig -o -path /var/cache/man \
           -o -path /etc/ld.so.cache \) -prune -o -printf '%y %m %p\n' | sort
    for Cache in /usr/share/mime/mime.cache /usr/share/applications/mimeinfo.cache \
                 /usr/share/icons/hicolor/icon-theme.cache; do
        [ ! -f "$Cache" ] || md5sum "$Cache"
    done
}
snapshot > "$Work/before"

DEBIAN_FRONTEND=noninteractive apt-get install -y "$Deb"
dpkg-query -L treliocover > "$Work/files"
echo "check-package: the package installed:"
while read -r Path; do [ -d "$Path" ] || echo "  $Path"; done < "$Work/files"

# The editor, its documentation and what the desktop's caches know after the triggers ran.
[ -f /usr/bin/treliocover ] && [ ! -L /usr/bin/treliocover ] && [ -x /usr/bin/treliocover ] ||
    fail "no editor in /usr/bin"
[ ! -e /opt/trelio ] || fail "the package wrote into /opt/trelio"
for File in /usr/share/doc/treliocover/copyright /usr/share/doc/treliocover/changelog.Debian.gz \
            /usr/share/man/man1/treliocover.1.gz "/usr/share/metainfo/$Id.metainfo.xml"; do
    [ -f "$File" ] || fail "missing $File"
done
if command -v man > /dev/null; then
    [ "$(man -w treliocover)" = /usr/share/man/man1/treliocover.1.gz ] || fail "man finds no page"
fi
[ -f /usr/share/mime/application/x-trelio-cover-project.xml ] || fail "MIME type not registered"
if [ -f /usr/share/applications/mimeinfo.cache ]; then
    grep -q '^application/x-trelio-cover-project=.*treliocover.desktop' \
        /usr/share/applications/mimeinfo.cache || fail "the menu entry does not open projects"
fi
if command -v appstreamcli > /dev/null; then
    # Its own cache: the system's stays as it was.
    appstreamcli what-provides mediatype application/x-trelio-cover-project \
        --cachepath "$Work/appstream" --no-cache | grep -q "Identifier: $Id" ||
        fail "AppStream knows no program for projects"
fi

# An empty 64 x 48 project: "QDL02" in UTF-16LE, the size, no fields.
printf 'Q\000D\000L\0000\0002\000\100\000\000\000\060\000\000\000\000\000\000\000' \
    > "$Work/cover.qdl"

# The project opened as the menu entry's Exec line opens a file, in a window of its own
# on a virtual display; the editor's files go to a home of the test's.
Exec=$(sed -n 's/^Exec=//p' /usr/share/applications/treliocover.desktop)
Command=$(echo "$Exec" | sed "s|%f|$Work/cover.qdl|")
Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp 3> "$Work/display" 2> /dev/null &
XvfbPid=$!
Tries=0
until [ -s "$Work/display" ]; do
    Tries=$((Tries + 1))
    [ "$Tries" -le 100 ] || fail "Xvfb did not start"
    sleep 0.1
done
Display=":$(cat "$Work/display")"
mkdir "$Work/home"
env -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM -u XDG_DATA_HOME -u XDG_CONFIG_HOME \
    DISPLAY="$Display" HOME="$Work/home" $Command &
EditorPid=$!
DISPLAY="$Display" timeout 60 xdotool search --sync --name 'Trelio Cover - \[cover\.qdl\]' \
    > /dev/null || fail "the menu entry did not open the project"
kill "$EditorPid"
wait "$EditorPid" 2> /dev/null || true
EditorPid=""
kill "$XvfbPid"
wait "$XvfbPid" 2> /dev/null || true
XvfbPid=""

# The page exported from the command line, with no display at all.
env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM HOME="$Work/home" \
    treliocover --export "$Work/cover.png" "$Work/cover.qdl" || fail "export failed"
[ "$(head -c 4 "$Work/cover.png" | tail -c 3)" = PNG ] || fail "no PNG written"
treliocover --version

DEBIAN_FRONTEND=noninteractive apt-get remove -y treliocover
while read -r Path; do
    if [ -e "$Path" ] && [ ! -d "$Path" ]; then fail "left behind after removal: $Path"; fi
done < "$Work/files"
# Nothing of it is left to purge once removed (it has no conffiles), but say so to dpkg.
dpkg --purge treliocover
! dpkg-query -W treliocover 2> /dev/null || fail "dpkg still knows the package"
snapshot > "$Work/after"
diff -u "$Work/before" "$Work/after" || fail "the machine differs from before (above)"
echo "check-package: installed, used, removed and purged cleanly"
