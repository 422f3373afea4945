#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# An update over an install keeps the teacher's QWST.txt: tests/windows/update.nsi, built
# with the installer's own macros, installed and removed silently under Wine.
#   tests/windows/update-test.sh SAMPLE
set -euo pipefail
repo=$(cd "$(dirname "$0")/../.." && pwd)
sample=$(realpath "$1")
export PATH=/usr/lib/wine:$PATH WINEDEBUG=-all WINEDLLOVERRIDES='mscoree,mshtml='
work=$(mktemp -d)
trap 'wineserver -k 2>/dev/null || true; rm -rf "$work"' EXIT
export WINEPREFIX=$work/prefix
fail() { echo "update test: $*" >&2; exit 1; }
for kind in old new; do
    makensis -V2 -DNSH="$repo/assets/windows/teacher-files.nsh" -DSAMPLE="$sample" \
        -DOUT="$work/$kind.exe" $([ $kind = old ] && echo -DOLD) "$repo/tests/windows/update.nsi" >/dev/null
done
wine64 wineboot -i >/dev/null 2>&1
dir="$WINEPREFIX/drive_c/Program Files/ormivar-update-test"
install() { wine64 "$work/$1.exe" /S; wineserver -w; }
teachers='Время на тест: 10 мин'

# A fresh install: the sample beside the program; removed, nothing left.
install new
cmp -s "$dir/QWST.txt" "$sample" || fail "a fresh install has no sample beside the program"
(cd "$dir" && wine64 Uninstall.exe /S); wineserver -w
for _ in $(seq 50); do [ -e "$dir" ] || break; sleep 0.1; done
[ ! -e "$dir" ] || { find "$dir"; fail "the sample's uninstall left files"; }

# Over itself, twice, with the teacher's own test in place: kept.
install new
printf '%s\n' "$teachers" >"$dir/QWST.txt"
install new
install new
[ "$(cat "$dir/QWST.txt")" = "$teachers" ] || fail "an update over itself replaced the teacher's QWST.txt"

# /LAB=PATH: the lab's file as %ProgramData%\ormivar\ormivar.conf, over an earlier one; an
# update without it leaves it; a PATH that is not there is said with status 2.
lab=$work/лаборатория.conf
programdata=$WINEPREFIX/drive_c/ProgramData/ormivar/ormivar.conf
mkdir -p "$(dirname "$programdata")"
printf 'pick=5\n' >"$programdata"
printf '; класс 12\npick=20\nlock=all\n' >"$lab"
wine64 "$work/new.exe" /S "/LAB=Z:${lab//\//\\}"; wineserver -w
cmp -s "$programdata" "$lab" || fail "/LAB= did not place the lab file: $(cat "$programdata" 2>&1)"
[ "$(cat "$dir/QWST.txt")" = "$teachers" ] || fail "an update with /LAB= replaced the teacher's QWST.txt"
install new
cmp -s "$programdata" "$lab" || fail "an update without /LAB= changed the lab file"
status=0
wine64 "$work/new.exe" /S '/LAB=Z:\нет\такого.conf' || status=$?
wineserver -w
[ "$status" = 2 ] || fail "a /LAB= file that is not there ended with status $status, not 2"
cmp -s "$programdata" "$lab" || fail "a /LAB= file that is not there changed the lab file"
(cd "$dir" && wine64 Uninstall.exe /S); wineserver -w
for _ in $(seq 50); do [ ! -e "$dir/Uninstall.exe" ] && break; sleep 0.1; done
[ "$(cat "$dir/QWST.txt" 2>/dev/null)" = "$teachers" ] || fail "the uninstall took the teacher's QWST.txt"
[ "$(ls -A "$dir")" = QWST.txt ] || fail "the uninstall left more than the teacher's test: $(ls -A "$dir")"
rm -rf "$dir"

# Over the earlier kind, whose uninstaller deletes QWST.txt by name: kept.
install old
printf '%s\n' "$teachers" >"$dir/QWST.txt"
install new
[ "$(cat "$dir/QWST.txt")" = "$teachers" ] || fail "the update from the earlier version lost the teacher's QWST.txt"
[ ! -e "$dir/QWST.txt.ormivar-kept" ] || fail "the kept copy was left beside it"
echo "update test: a fresh install places the sample; updates over itself and over the earlier kind keep the teacher's QWST.txt; /LAB= places the lab file, a missing one is status 2; uninstall keeps the teacher's test and removes the sample"
