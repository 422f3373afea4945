#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Starts the program as a new user would meet it (a fresh home, cache and runtime
# folder) for the intro and a little more, then lists every file it left behind:
# in the home, the runtime folder, the current folder and /dev/shm. Run as root it
# runs the program as "nobody", so that /dev/shm is checked for a user who has
# never run anything there. Exit status 1 when anything is written besides
# GStreamer's cache and the empty folder PulseAudio's client makes.
#
#   scripts/writes.sh [BUILD_DIR] [-- PROGRAM ARGUMENTS]
set -euo pipefail
cd "$(dirname "$0")/.."

build=${1:-build}
[ $# -gt 0 ] && shift
[ "${1:-}" = -- ] && shift
program=$(cd "$build" && pwd)/ormivar
[ -x "$program" ] || {
    echo "no $program; build first" >&2
    exit 2
}

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/home" "$work/runtime" "$work/cwd"
chmod 700 "$work/runtime"
cp examples/QWST.txt "$work/cwd/"
run=()
if [ "$(id -u)" -eq 0 ]; then
    chmod 755 "$work"
    chown -R nobody "$work/home" "$work/runtime" "$work/cwd"
    run=(runuser -u nobody --)
fi
uid=$("${run[@]}" id -u)
before=$(find /dev/shm -user "$uid" 2>/dev/null | sort)

# Past the intro's twelve seconds, so that its end is in what is seen.
(cd "$work/cwd" && "${run[@]}" env -i PATH=/usr/bin:/bin HOME="$work/home" \
    XDG_RUNTIME_DIR="$work/runtime" QT_QPA_PLATFORM=offscreen \
    timeout 15 "$program" "$@" >"$work/log" 2>&1) || true

after=$(find /dev/shm -user "$uid" 2>/dev/null | sort)
written=$( (
    find "$work/home" "$work/runtime" "$work/cwd" -mindepth 1 ! -path "$work/cwd/QWST.txt"
    comm -13 <(echo "$before") <(echo "$after")
) | sed "s|^$work/|~fresh/|" | sort)

echo "Written by a first run as user $uid:"
echo "${written:-  nothing}" | sed 's/^/  /'
unexpected=$(grep -v -e '^~fresh/home/.cache$' -e '^~fresh/home/.cache/gstreamer-1.0' \
    -e '^~fresh/runtime/pulse$' <<<"$written" || true)
if [ -n "$unexpected" ]; then
    echo "Not accounted for in the README:" >&2
    echo "$unexpected" | sed 's/^/  /' >&2
    exit 1
fi
