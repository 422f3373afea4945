#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# scripts/lab-settings.sh run as an administrator would: the guide's lab file made into its
# package and installed into a root of its own, a file with a bad line and a forged version
# refused.
#   tests/scripts/lab-settings-test.sh ORMIVAR
set -euo pipefail
repo=$(cd "$(dirname "$0")/../.." && pwd)
export ORMIVAR=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "lab-settings test: $*" >&2; exit 1; }
script=$repo/scripts/lab-settings.sh

# The guide's file under a name with a blank and Cyrillic.
mkdir -p "$work/out" "$work/кабинет 14"
cp "$repo/examples/guide/ormivar.conf" "$work/кабинет 14/lab.conf"
deb=$(bash "$script" --version 3 -o "$work/out" "$work/кабинет 14/lab.conf")
[ "$deb" = "$work/out/ormivar-lab-settings_3_all.deb" ] && [ -f "$deb" ] || fail "no package: $deb"
[ "$(dpkg-deb -f "$deb" Package) $(dpkg-deb -f "$deb" Version)" = "ormivar-lab-settings 3" ] ||
    fail "wrong name or version"
files=$(dpkg-deb -c "$deb" | awk '$1 !~ /^d/ {print $1, $2, $NF}')
[ "$files" = "-rw-r--r-- root/root ./etc/xdg/ormivar/ormivar.conf" ] || fail "contents: $files"
dpkg-deb --ctrl-tarfile "$deb" | tar -xO ./conffiles | grep -qx /etc/xdg/ormivar/ormivar.conf ||
    fail "the settings file is not a conffile"
dpkg-deb --fsys-tarfile "$deb" | tar -xO ./etc/xdg/ormivar/ormivar.conf |
    cmp -s - "$repo/examples/guide/ormivar.conf" || fail "the packaged file is not the one given"

# Installed, and updated, in a root of its own (dpkg's database there, nothing of this machine).
root=$work/root
mkdir -p "$root/var/lib/dpkg/info" "$root/var/lib/dpkg/updates"
: >"$root/var/lib/dpkg/status"
dpkg --root="$root" --force-not-root --force-script-chrootless --log=/dev/null -i "$deb" >/dev/null
[ "$(stat -c '%a %U' "$root/etc/xdg/ormivar/ormivar.conf")" = "644 $(id -un)" ] ||
    fail "installed as $(stat -c '%a %U' "$root/etc/xdg/ormivar/ormivar.conf")"
printf 'results=/mnt/school/results\nlock=all\n' >"$work/new.conf"
deb4=$(bash "$script" --version 4 -o "$work/out" "$work/new.conf")
dpkg --root="$root" --force-not-root --force-script-chrootless --log=/dev/null -i "$deb4" >/dev/null
cmp -s "$root/etc/xdg/ormivar/ormivar.conf" "$work/new.conf" || fail "the update did not bring the new file"

# A line the program cannot take: named with its line, and no package.
printf 'pick=20\nreview=всё\n' >"$work/bad.conf"
set +e
said=$(bash "$script" --version 5 -o "$work/out" "$work/bad.conf" 2>&1)
status=$?
set -e
[ $status -eq 1 ] || fail "a bad file gave status $status"
grep -q "^$work/bad.conf:2: ошибка: review" <<<"$said" || fail "the bad line not named: $said"
[ ! -e "$work/out/ormivar-lab-settings_5_all.deb" ] || fail "a package made of a bad file"

# A version that would write a line of its own into the control file.
set +e
said=$(bash "$script" --version $'6\nDepends: evil' -o "$work/out" "$work/new.conf" 2>&1)
status=$?
set -e
[ $status -eq 1 ] && grep -q 'not a Debian version' <<<"$said" || fail "a forged version taken: $said"
[ -z "$(find "$work/out" -name '*6*')" ] || fail "a package made with a forged version"
echo "lab-settings test: the package installs the file as root's, mode 644, a conffile, and updates it; bad files and versions refused"
