#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Makes the lab's settings package from one settings file: ormivar-lab-settings, which
# installs it as /etc/xdg/ormivar/ormivar.conf (root, mode 644, a conffile), so that the
# lab's usual tools put the same file on every pupil PC. The file is read by the program
# first: a line it cannot take stops here, not on 15 PCs.
#   scripts/lab-settings.sh [--version VER] [-o DIR] LAB.conf
# ORMIVAR names the program that checks the file (default: ormivar on PATH).
set -euo pipefail

usage() {
    echo "usage: $0 [--version VER] [-o DIR] LAB.conf" >&2
    exit 2
}
version=$(date -u +%Y%m%d.%H%M%S)
out=.
conf=
while [ $# -gt 0 ]; do
    case $1 in
    --version) [ $# -ge 2 ] || usage; version=$2; shift 2 ;;
    -o) [ $# -ge 2 ] || usage; out=$2; shift 2 ;;
    -*) usage ;;
    *) [ -z "$conf" ] || usage; conf=$1; shift ;;
    esac
done
[ -n "$conf" ] || usage
fail() { echo "lab-settings: $*" >&2; exit 1; }
# A version is Debian's: it goes into the control file as it is.
[[ $version =~ ^[0-9][0-9A-Za-z.+~]*$ ]] || fail "the version '$version' is not a Debian version"
[ -f "$conf" ] && [ -r "$conf" ] || fail "no settings file '$conf'"
[ -d "$out" ] && [ -w "$out" ] || fail "cannot write into '$out'"
command -v dpkg-deb >/dev/null || fail "dpkg-deb is missing (apt install dpkg)"
ormivar=${ORMIVAR:-ormivar}
ormivar=$(command -v -- "$ormivar") ||
    fail "the program is needed to check the file: install ormivar or set ORMIVAR"
ormivar=$(realpath -- "$ormivar")

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# The program reads the file as a lab's file; its own words say what is wrong, with the line.
mkdir -p "$work/check/ormivar" "$work/home"
cp -- "$conf" "$work/check/ormivar/ormivar.conf"
set +e
said=$(cd "$work" && env XDG_CONFIG_DIRS="$work/check" \
    XDG_CONFIG_HOME="$work/home" HOME="$work/home" XDG_DATA_HOME="$work/home" \
    XDG_CACHE_HOME="$work/home" QT_QPA_PLATFORM=offscreen LANG=C.UTF-8 \
    "$ormivar" --check "$work/none.txt" 2>&1 >/dev/null)
status=$?
set -e
[ $status -lt 126 ] || fail "$ormivar did not run (status $status): $said"
if grep -q 'в файле настроек ошибка' <<<"$said"; then
    printf '%s\n' "${said//"$work/check/ormivar/ormivar.conf"/$conf}" >&2
    fail "the settings file has a line the program cannot take; no package made"
fi

root=$work/root
install -d -m 755 "$root/DEBIAN" "$root/etc/xdg/ormivar"
install -m 644 -- "$conf" "$root/etc/xdg/ormivar/ormivar.conf"
echo /etc/xdg/ormivar/ormivar.conf >"$root/DEBIAN/conffiles"
cat >"$root/DEBIAN/control" <<CONTROL
Package: ormivar-lab-settings
Version: $version
Architecture: all
Maintainer: Lab administrator <root@localhost>
Section: education
Priority: optional
Recommends: ormivar
Description: Ормивар's settings for this lab
 The lab's settings file for Ормивар, installed as /etc/xdg/ormivar/ormivar.conf
 (root, mode 644). Check a PC with: ormivar --check-lab
CONTROL
chmod 644 "$root/DEBIAN/control" "$root/DEBIAN/conffiles"
deb=$out/ormivar-lab-settings_${version}_all.deb
dpkg-deb --root-owner-group -Zxz --build "$root" "$deb" >/dev/null
echo "$deb"
