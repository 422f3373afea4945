#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Builds the .deb, checks what it holds and depends on, and with --clean-root installs
# it on a fresh Debian 12 root made with debootstrap, to start it from there.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${BUILD_DIR:-build-pkg}

need=(dpkg-dev desktop-file-utils appstream curl)
[ "${1:-}" = --clean-root ] && need+=(debootstrap)
scripts/deps.sh "${need[@]}"
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF \
    -DCMAKE_INSTALL_PREFIX=/usr
cmake --build "$build" --parallel
rm -f "$build"/*.deb
(cd "$build" && cpack -G DEB)
deb=$(ls "$build"/ormivar_*.deb)
echo "Package: $deb"

fail() { echo "package check: $*" >&2; exit 1; }
contents=$(dpkg-deb -c "$deb" | awk '{print $NF}')
for f in ./usr/bin/ormivar ./usr/share/ormivar/Trevisk.wmv ./usr/share/ormivar/examples/QWST.txt \
    ./usr/share/applications/org.ormivar.Ormivar.desktop \
    ./usr/share/applications/org.ormivar.Ormivar.Results.desktop ./usr/share/ormivar/examples/ormivar.conf \
    ./usr/share/applications/org.ormivar.Ormivar.server.desktop \
    ./usr/share/applications/org.ormivar.Ormivar.editor.desktop \
    ./usr/share/icons/hicolor/scalable/apps/org.ormivar.Ormivar.svg \
    ./usr/share/metainfo/org.ormivar.Ormivar.metainfo.xml \
    ./usr/share/mime/packages/org.ormivar.Ormivar.xml ./usr/share/doc/ormivar/copyright \
    ./usr/share/ormivar/translations/ormivar_ru.qm ./usr/share/doc/ormivar/guide.ru.md \
    ./usr/share/doc/ormivar/guide.ru.pdf ./usr/share/doc/ormivar/guide.ru.html \
    ./usr/share/ormivar/examples/guide/ormivar.conf ./usr/share/ormivar/examples/guide/урок.txt \
    ./usr/share/ormivar/examples/guide/банк.txt ./usr/share/ormivar/lab-settings.sh; do
    grep -qx "$f" <<<"$contents" || fail "missing $f"
done
depends=$(dpkg-deb -f "$deb" Depends)
# The intro's plugins and its sound (libgstreamer1.0-0 holds the core elements).
for d in libqt6widgets6 libqt6multimedia6 libqt6svg6 libgstreamer1.0-0 gstreamer1.0-plugins-base \
    gstreamer1.0-plugins-good gstreamer1.0-plugins-ugly gstreamer1.0-libav gstreamer1.0-alsa \
    fonts-sil-andika fonts-liberation2 qt6-translations-l10n libxlsxwriter4 \
    libqt6httpserver6 libssl3; do
    grep -q "\b$d\b" <<<"$depends" || fail "Depends lacks $d: $depends"
done
echo "Contents and dependencies: as expected"
# A purge names what it leaves; a remove or an upgrade says nothing.
control=$(mktemp -d /tmp/ormivar-control.XXXXXX)
dpkg-deb -e "$deb" "$control"
[ -x "$control/postrm" ] || fail "the package has no postrm"
sh "$control/postrm" purge | grep -q '/etc/xdg/ormivar/' || fail "postrm purge does not name /etc/xdg/ormivar"
[ -z "$(sh "$control/postrm" upgrade 1)" ] || fail "postrm upgrade is not silent"
rm -rf "$control"

# The menu entry and the metadata as the package ships them.
unpacked=$(mktemp -d /tmp/ormivar-deb.XXXXXX)
dpkg-deb -x "$deb" "$unpacked"
for entry in org.ormivar.Ormivar org.ormivar.Ormivar.server org.ormivar.Ormivar.editor; do
    desktop-file-validate "$unpacked/usr/share/applications/$entry.desktop" ||
        fail "desktop-file-validate failed for $entry"
done
appstreamcli validate --no-net "$unpacked/usr/share/metainfo/org.ormivar.Ormivar.metainfo.xml" ||
    fail "appstreamcli validate failed"
# The teacher's guide for print: a PDF of A4 pages, and a page that needs nothing beside it.
[ "$(head -c 5 "$unpacked/usr/share/doc/ormivar/guide.ru.pdf")" = %PDF- ] || fail "guide.ru.pdf is not a PDF"
grep -q '/MediaBox \[0 0 595' "$unpacked/usr/share/doc/ormivar/guide.ru.pdf" || fail "guide.ru.pdf is not A4"
grep -q 'руководство учителя' "$unpacked/usr/share/doc/ormivar/guide.ru.html" ||
    fail "guide.ru.html lacks its title"
! grep -q '<img src="[^d]' "$unpacked/usr/share/doc/ormivar/guide.ru.html" ||
    fail "guide.ru.html refers to pictures outside itself"
# The lab's sample is the guide's file, lock and all.
cmp -s "$unpacked/usr/share/ormivar/examples/ormivar.conf" examples/guide/ormivar.conf ||
    fail "the installed ormivar.conf is not the guide's"
rm -rf "$unpacked"

[ "${1:-}" = --clean-root ] || exit 0

# The mirror this machine already uses.
mirror=$(sed -n 's/^URIs: *\([^ ]*\).*/\1/p' /etc/apt/sources.list.d/debian.sources 2>/dev/null | head -n1)
[ -n "$mirror" ] || mirror=$(awk '$1 == "deb" && $3 ~ /^bookworm$/ {print $2; exit}' /etc/apt/sources.list)
[ -n "$mirror" ] || fail "no Debian mirror found in the apt sources"

root=$(mktemp -d /tmp/ormivar-root.XXXXXX)
cleanup() {
    umount "$root/proc" 2>/dev/null || true
    rm -rf "$root"
}
trap cleanup EXIT
echo "Making a clean Debian 12 root in $root"
debootstrap --variant=minbase bookworm "$root" "$mirror" >"$root.log" 2>&1 ||
    { tail -20 "$root.log"; fail "debootstrap failed"; }
cp /etc/resolv.conf "$root/etc/resolv.conf"
mount -t proc proc "$root/proc"
cp "$deb" "$root/tmp/"
in_root() { chroot "$root" /usr/bin/env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME=/root "$@"; }
in_root apt-get update -q >/dev/null
# What a desktop has before the program comes: the MIME database and the menu's cache, whose
# triggers then take in the package's files, and xdg-mime to ask them.
DEBIAN_FRONTEND=noninteractive in_root apt-get install -y -q --no-install-recommends \
    shared-mime-info desktop-file-utils xdg-utils libfile-mimeinfo-perl >"$root.install.log" 2>&1 ||
    { tail -20 "$root.install.log"; fail "apt-get install of the desktop tools failed"; }
DEBIAN_FRONTEND=noninteractive in_root apt-get install -y -q --no-install-recommends \
    "/tmp/$(basename "$deb")" >"$root.install.log" 2>&1 ||
    { tail -20 "$root.install.log"; fail "apt-get install of the package failed"; }
version=$(in_root ormivar --version)
echo "From the clean root: $version"
[ "$version" = "ormivar $(dpkg-deb -f "$deb" Version)" ] || fail "unexpected version: $version"
in_root sh -c 'cd /usr/share/ormivar/examples && ormivar --check' >/dev/null ||
    fail "--check of the installed sample failed"

# Help in the teacher's language: the root has no Russian C locale, Qt reads LANG itself.
help=$(in_root env LANG=ru_RU.UTF-8 ormivar --help)
grep -q '^Использование: ' <<<"$help" && grep -q '^Параметры:' <<<"$help" ||
    { echo "$help"; fail "no Russian help with LANG=ru_RU.UTF-8"; }
help=$(in_root env LANG=C.UTF-8 ormivar --help)
grep -q '^Usage: ' <<<"$help" || { echo "$help"; fail "no English help with LANG=C.UTF-8"; }
guide=$(sed -n 's/^Руководство учителя: //p' <<<"$(in_root env LANG=ru_RU.UTF-8 ormivar --help)")
[ "$guide" = /usr/share/doc/ormivar/guide.ru.pdf ] && in_root test -s "$guide" ||
    fail "--help names the guide as '$guide'"
echo "Help: Russian with LANG=ru_RU.UTF-8, English with LANG=C.UTF-8"

# A question file is of the program's own type and opens in it; other text files are left alone.
in_root sh -c 'echo text >/tmp/notes.txt'
filetype=$(in_root xdg-mime query filetype /usr/share/ormivar/examples/QWST.txt)
[ "$filetype" = text/x-ormivar-questions ] || fail "QWST.txt is of type '$filetype'"
filetype=$(in_root xdg-mime query filetype /tmp/notes.txt)
[ "$filetype" = text/plain ] || fail "a plain text file is of type '$filetype'"
# Both the test and the class server open a question file; a double click stays the test's.
in_root grep -q '^text/x-ormivar-questions=\(.*;\)\?org.ormivar.Ormivar.desktop;' \
    /usr/share/applications/mimeinfo.cache || fail "the menu's cache lacks the question file type"
in_root grep -q '^text/x-ormivar-questions=.*org.ormivar.Ormivar.server.desktop;' \
    /usr/share/applications/mimeinfo.cache || fail "the class server does not open question files"
in_root grep -q '^text/x-ormivar-questions=.*org.ormivar.Ormivar.editor.desktop;' \
    /usr/share/applications/mimeinfo.cache || fail "the test editor does not open question files"
default=$(in_root xdg-mime query default text/x-ormivar-questions)
[ "$default" = org.ormivar.Ormivar.desktop ] || fail "question files open with '$default'"
default=$(in_root xdg-mime query default text/plain)
[ "$default" != org.ormivar.Ormivar.desktop ] || fail "the program claims every text file"
echo "xdg-mime: QWST.txt is text/x-ormivar-questions and opens with org.ormivar.Ormivar.desktop"
# Opens the installed clip with the decoders the package pulled in, then runs until stopped.
set +e
in_root env QT_QPA_PLATFORM=offscreen timeout 8 ormivar >/dev/null 2>"$root.run.log"
status=$?
set -e
[ $status -eq 124 ] || { cat "$root.run.log"; fail "the installed program did not start (status $status)"; }
echo "Installed and started on a clean Debian 12 root"

# The class server from the package alone: its certificate made, its three lines printed, and
# a pupil's HTTPS request answered through Qt's TLS plugin and the OpenSSL it opens.
in_root sh -c 'mkdir -p /tmp/serve && cd /tmp/serve &&
    (timeout 20 ormivar --serve /usr/share/ormivar/examples/QWST.txt --results /tmp/serve --port 0 \
        >out 2>err &) && i=0 && while [ $i -lt 100 ] && ! grep -q "^Код урока: " out; do
        sleep 0.1; i=$((i + 1)); done' || true
serve_out=$(cat "$root/tmp/serve/out" 2>/dev/null || true)
grep -q '^Отпечаток сертификата: SHA256:[0-9a-f]\{64\}$' <<<"$serve_out" &&
    grep -q '^Код урока: [0-9]\{6\}$' <<<"$serve_out" ||
    { echo "$serve_out"; cat "$root/tmp/serve/err" 2>/dev/null; fail "the installed --serve did not start"; }
# From outside the root, as a pupil's PC reaches it: a refusal in JSON over TLS.
port=$(sed -n 's|^Адрес для учеников: https://.*:\([0-9]*\)$|\1|p' <<<"$serve_out")
reply=$(curl -sk --max-time 10 -H 'Content-Type: application/json' -d '{}' \
    "https://127.0.0.1:$port/api/begin" 2>&1) || true
pkill -f 'ormivar --serve /usr/share/ormivar/examples/QWST.txt' 2>/dev/null || true
grep -q '"error":"bad_request"' <<<"$reply" || { echo "$reply"; fail "the installed --serve did not answer over TLS"; }
echo "The installed class server: its pin and lesson code printed, a request answered over TLS"

# A lab PC as the guide sets it up: the lab's settings package made from the installed
# sample, the share at the guide's places, and --check-lab as a pupil; then each fault named.
# mktemp made the root's / 0700: a pupil must reach /usr/bin as on any PC.
chmod 755 "$root"
in_root useradd -m uchitel && in_root useradd -m uchenik
in_root sh -c 'mkdir -p /mnt/school/informatika /mnt/school/results &&
    cp /usr/share/ormivar/examples/guide/банк.txt /mnt/school/informatika/ &&
    chown uchitel /mnt/school/results && chmod 1733 /mnt/school/results &&
    cd /tmp && bash /usr/share/ormivar/lab-settings.sh --version 1 /usr/share/ormivar/examples/ormivar.conf' \
    >"$root.lab.log" 2>&1 || { cat "$root.lab.log"; fail "the lab's settings package was not made"; }
DEBIAN_FRONTEND=noninteractive in_root apt-get install -y -q /tmp/ormivar-lab-settings_1_all.deb \
    >"$root.lab.log" 2>&1 || { tail -20 "$root.lab.log"; fail "the lab's settings package did not install"; }
[ "$(in_root stat -c '%a %U' /etc/xdg/ormivar/ormivar.conf)" = "644 root" ] ||
    fail "the lab's file is not root's with mode 644"
check_lab() { in_root runuser -u uchenik -- env HOME=/home/uchenik sh -c 'cd && ormivar --check-lab'; }
set +e
lab_out=$(check_lab 2>"$root.lab.err"); lab_status=$?
set -e
[ $lab_status -eq 0 ] && grep -q '^Компьютер к уроку готов.$' <<<"$lab_out" ||
    { echo "$lab_out"; cat "$root.lab.err"; fail "--check-lab on a lab PC set up as the guide says: status $lab_status"; }
in_root chmod 666 /etc/xdg/ormivar/ormivar.conf
set +e
lab_out=$(check_lab 2>"$root.lab.err"); lab_status=$?
set -e
[ $lab_status -eq 1 ] && grep -q '^/etc/xdg/ormivar/ormivar.conf: ошибка: .*права 0666' <<<"$lab_out" ||
    { echo "$lab_out"; fail "--check-lab took a lab file pupils can write"; }
in_root chmod 644 /etc/xdg/ormivar/ormivar.conf
in_root rmdir /mnt/school/results
set +e
lab_out=$(check_lab 2>"$root.lab.err"); lab_status=$?
set -e
[ $lab_status -eq 1 ] && grep -q '^/mnt/school/results: ошибка: папки результатов нет' <<<"$lab_out" ||
    { echo "$lab_out"; fail "--check-lab took a share that is not mounted"; }
echo "A lab PC: the settings package installed, --check-lab ready as a pupil, then a writable lab file and a missing share named"

# The Windows build's first step on the same stock root, whose awk is mawk: deb-src entries
# for the mirror, from debootstrap's one-line sources.list and then from a deb822 file.
in_root dpkg-query -W gawk >/dev/null 2>&1 && fail "the clean root has gawk"
[ "$(in_root readlink -f /usr/bin/awk)" = /usr/bin/mawk ] || fail "the clean root's awk is not mawk"
cp scripts/deb-src.sh "$root/tmp/"
in_root bash /tmp/deb-src.sh qt6-base >"$root.deb-src.log" 2>&1 ||
    { tail -5 "$root.deb-src.log"; fail "deb-src from sources.list failed"; }
[ -s "$root/etc/apt/sources.list.d/ormivar-deb-src.list" ] || fail "no deb-src added for sources.list"
rm "$root"/etc/apt/sources.list.d/ormivar-deb-src.* "$root/etc/apt/sources.list"
printf 'Types: deb\nURIs: %s\nSuites: bookworm\nComponents: main\n' "$mirror" \
    >"$root/etc/apt/sources.list.d/debian.sources"
in_root apt-get update -q >/dev/null
in_root bash /tmp/deb-src.sh qt6-base >"$root.deb-src.log" 2>&1 ||
    { tail -5 "$root.deb-src.log"; fail "deb-src from debian.sources failed"; }
[ -s "$root/etc/apt/sources.list.d/ormivar-deb-src.sources" ] || fail "no deb-src added for debian.sources"
echo "deb-src with mawk: from sources.list and from debian.sources, apt-get source finds qt6-base"
rm -f "$root.log" "$root.install.log" "$root.run.log" "$root.deb-src.log" "$root.lab.log" "$root.lab.err"
