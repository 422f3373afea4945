#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Lets apt fetch Debian's source packages from the mirrors it already uses: every binary
# entry of apt's sources again as deb-src, in files of their own under sources.list.d.
#   scripts/deb-src.sh PACKAGE      adds them unless `apt-get source PACKAGE` already works
#   scripts/deb-src.sh --print DIR  only prints what it would add for the apt folder DIR
# Plain POSIX awk: a stock Debian has mawk, not GNU awk.
set -euo pipefail
awk=${AWK:-awk}

# deb822 stanzas (*.sources) whose Types name "deb" and not "deb-src", with Types made
# "deb-src" and every other field as it stands; stanzas with "Enabled: no" are left out.
deb822() {
    # shellcheck disable=SC2016 # awk's own variables
    "$awk" 'BEGIN { RS = ""; ORS = "\n\n" }
        {
            n = split($0, line, "\n"); out = ""; deb = 0; src = 0; off = 0; intypes = 0
            for (i = 1; i <= n; i++) {
                l = line[i]
                if (intypes && l ~ /^[ \t]/) continue # Types continued on the next line
                intypes = 0
                if (l !~ /^[A-Za-z0-9-]+:/) { out = out l "\n"; continue }
                field = tolower(substr(l, 1, index(l, ":") - 1))
                value = substr(l, index(l, ":") + 1)
                if (field == "types") {
                    intypes = 1
                    w = split(value, types, /[ \t]+/)
                    for (j = 1; j <= w; j++) {
                        if (types[j] == "deb") deb = 1
                        if (types[j] == "deb-src") src = 1
                    }
                    l = "Types: deb-src"
                } else if (field == "enabled" && value ~ /^[ \t]*[Nn][Oo][ \t]*$/) {
                    off = 1
                }
                out = out l "\n"
            }
            if (deb && !src && !off) { sub(/\n+$/, "", out); print out }
        }' "$@"
}

# One-line entries (sources.list, *.list): "deb [options] URI suite components" again
# with "deb-src".
one_line() {
    # shellcheck disable=SC2016 # awk's own variables
    "$awk" '$1 == "deb" { sub(/deb/, "deb-src"); print }' "$@"
}

# The entries for the apt folder $1, into $2.sources and $2.list (empty when there are none).
make_entries() {
    local dir=$1 out=$2 f
    local sources=() lists=()
    for f in "$dir"/sources.list.d/*.sources; do
        [ -f "$f" ] && [ "${f##*/}" != ormivar-deb-src.sources ] && sources+=("$f")
    done
    for f in "$dir"/sources.list "$dir"/sources.list.d/*.list; do
        [ -f "$f" ] && [ "${f##*/}" != ormivar-deb-src.list ] && lists+=("$f")
    done
    : >"$out.sources"
    : >"$out.list"
    [ ${#sources[@]} -eq 0 ] || deb822 "${sources[@]}" >"$out.sources"
    [ ${#lists[@]} -eq 0 ] || one_line "${lists[@]}" >"$out.list"
}

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

if [ "${1:-}" = --print ]; then
    make_entries "${2:-/etc/apt}" "$tmp/entries"
    cat "$tmp/entries.sources" "$tmp/entries.list"
    exit 0
fi

package=${1:?usage: deb-src.sh PACKAGE | --print DIR}
apt-get source --print-uris "$package" >/dev/null 2>&1 && exit 0
sudo=()
[ "$(id -u)" -ne 0 ] && sudo=(sudo)
make_entries /etc/apt "$tmp/entries"
[ -s "$tmp/entries.sources" ] || [ -s "$tmp/entries.list" ] ||
    { echo "deb-src: no Debian binary source in /etc/apt to add deb-src for" >&2; exit 1; }
for kind in sources list; do
    if [ -s "$tmp/entries.$kind" ]; then
        "${sudo[@]}" install -m 644 "$tmp/entries.$kind" "/etc/apt/sources.list.d/ormivar-deb-src.$kind"
    fi
done
"${sudo[@]}" apt-get update -q
apt-get source --print-uris "$package" >/dev/null 2>&1 ||
    { echo "deb-src: apt still finds no source package $package" >&2; exit 1; }
