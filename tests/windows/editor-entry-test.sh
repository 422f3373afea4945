#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The test editor's entries: tests/windows/editor-entry.nsi, built with the installer's own
# macros (assets/windows/editor-entry.nsh), installed and removed silently under Wine; the
# Start-menu shortcut and the «Открыть с помощью» class are there, then gone.
#   tests/windows/editor-entry-test.sh
set -euo pipefail
repo=$(cd "$(dirname "$0")/../.." && pwd)
export PATH=/usr/lib/wine:$PATH WINEDEBUG=-all WINEDLLOVERRIDES='mscoree,mshtml='
work=$(mktemp -d)
trap 'wineserver -k 2>/dev/null || true; rm -rf "$work"' EXIT
export WINEPREFIX=$work/prefix
fail() { echo "editor entry test: $*" >&2; exit 1; }
makensis -V2 -WX -DNSH="$repo/assets/windows/editor-entry.nsh" -DOUT="$work/editor-entry.exe" \
    "$repo/tests/windows/editor-entry.nsi" >/dev/null
wine64 wineboot -i >/dev/null 2>&1
dir="$WINEPREFIX/drive_c/Program Files/ormivar-editor-entry-test"
menu="$WINEPREFIX/drive_c/ProgramData/Microsoft/Windows/Start Menu/Programs/ormivar-editor-entry-test"
key='HKLM\Software\Classes\Ormivar.QuestionFile.Edit'
query() { wine64 reg query "$@" 2>/dev/null | tr -d '\r'; }

wine64 "$work/editor-entry.exe" /S; wineserver -w
[ -f "$menu/Ормивар — редактор тестов.lnk" ] || { ls -la "$menu" || true; fail "no Start-menu entry"; }
query "$key\\shell\\open\\command" | grep -F -- '--edit "%1"' | grep -qF 'ormivar.exe' ||
    fail "the class opens no editor: $(query "$key\\shell\\open\\command")"
# Wine's console has no Cyrillic: the name read from an export, which is UTF-16.
wine64 reg export "$key" 'C:\\editor-entry.reg' /y >/dev/null 2>&1
iconv -f UTF-16 -t UTF-8 "$WINEPREFIX/drive_c/editor-entry.reg" |
    grep -qF '"FriendlyAppName"="Ормивар: редактор тестов"' ||
    fail "the class is not named «Ормивар: редактор тестов»"
query 'HKLM\Software\Classes\.txt\OpenWithProgids' /v Ormivar.QuestionFile.Edit >/dev/null ||
    fail ".txt does not offer the editor"
# Offered, never the default: .txt keeps the teacher's own editor.
! query 'HKLM\Software\Classes\.txt' /ve | grep -qF Ormivar || fail "the editor took .txt's default"

(cd "$dir" && wine64 Uninstall.exe /S); wineserver -w
for _ in $(seq 50); do [ -e "$dir/Uninstall.exe" ] || break; sleep 0.1; done
[ ! -e "$menu/Ормивар — редактор тестов.lnk" ] || fail "the uninstall left the Start-menu entry"
! query "$key" >/dev/null || fail "the uninstall left the class"
! query 'HKLM\Software\Classes\.txt\OpenWithProgids' /v Ormivar.QuestionFile.Edit >/dev/null ||
    fail "the uninstall left .txt offering the editor"
echo "editor entry test: the Start-menu entry and «Открыть с помощью» installed, then removed"
