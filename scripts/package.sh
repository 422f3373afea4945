#!/usr/bin/env bash
# Builds the .deb, checks what it holds and depends on, and with --clean-root installs
# it on a fresh Debian 12 root made with debootstrap, to start it from there.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${BUILD_DIR:-build-pkg}

need=(dpkg-dev)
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
    ./usr/share/icons/hicolor/scalable/apps/org.ormivar.Ormivar.svg \
    ./usr/share/metainfo/org.ormivar.Ormivar.metainfo.xml; do
    grep -qx "$f" <<<"$contents" || fail "missing $f"
done
depends=$(dpkg-deb -f "$deb" Depends)
# The intro's plugins and its sound (libgstreamer1.0-0 holds the core elements).
for d in libqt6widgets6 libqt6multimedia6 libgstreamer1.0-0 gstreamer1.0-plugins-base \
    gstreamer1.0-plugins-good gstreamer1.0-plugins-ugly gstreamer1.0-libav gstreamer1.0-alsa \
    fonts-sil-andika fonts-liberation2; do
    grep -q "\b$d\b" <<<"$depends" || fail "Depends lacks $d: $depends"
done
echo "Contents and dependencies: as expected"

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
DEBIAN_FRONTEND=noninteractive in_root apt-get install -y -q --no-install-recommends \
    "/tmp/$(basename "$deb")" >"$root.install.log" 2>&1 ||
    { tail -20 "$root.install.log"; fail "apt-get install of the package failed"; }
version=$(in_root ormivar --version)
echo "From the clean root: $version"
[ "$version" = "ormivar $(dpkg-deb -f "$deb" Version)" ] || fail "unexpected version: $version"
in_root sh -c 'cd /usr/share/ormivar/examples && ormivar --check' >/dev/null ||
    fail "--check of the installed sample failed"
# Opens the installed clip with the decoders the package pulled in, then runs until stopped.
set +e
in_root env QT_QPA_PLATFORM=offscreen timeout 8 ormivar >/dev/null 2>"$root.run.log"
status=$?
set -e
[ $status -eq 124 ] || { cat "$root.run.log"; fail "the installed program did not start (status $status)"; }
echo "Installed and started on a clean Debian 12 root"
rm -f "$root.log" "$root.install.log" "$root.run.log"
