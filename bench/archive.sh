#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The school's archive against the folder, over the same records of a 20-question test
# (20 answers each): the folder's report, --import-results of the folder into a PostgreSQL
# 15 of the script's own (a temporary folder, a socket folder, as nobody when root), the
# same import again (nothing new), and the archive's report; each with its ratio to the
# folder's report in the same run (warm cache, median of 3; the import into empty tables).
#   bench/archive.sh [--quick]
set -euo pipefail
cd "$(dirname "$0")/.."
quick=0
[ "${1:-}" = --quick ] && quick=1
pgbin=/usr/lib/postgresql/15/bin
if [ ! -x "$pgbin/initdb" ]; then
    echo "no PostgreSQL 15 in $pgbin: scripts/deps.sh installs postgresql-15" >&2
    exit 1
fi
scripts/deps.sh time bc
build=${BENCH_BUILD_DIR:-build-bench}
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DORMIVAR_BENCH=ON \
    -DBUILD_TESTING=OFF >/dev/null
cmake --build "$build" --parallel >/dev/null
bin=$build/ormivar
work=$(mktemp -d)
as=()
if [ "$(id -u)" -eq 0 ]; then
    chown nobody "$work"
    as=(runuser -u nobody --)
fi
port=54339
stop() {
    "${as[@]}" "$pgbin/pg_ctl" -D "$work/data" -m fast -w stop >/dev/null 2>&1 || true
    rm -rf "$work"
}
trap stop EXIT
export QT_QPA_PLATFORM=offscreen XDG_RUNTIME_DIR=$work
"${as[@]}" mkdir "$work/sock"
"${as[@]}" "$pgbin/initdb" -D "$work/data" -U ormivar -A trust --no-sync >/dev/null
"${as[@]}" "$pgbin/pg_ctl" -D "$work/data" -l "$work/data/log" -w \
    -o "-p $port -k $work/sock -c listen_addresses=" start >/dev/null
"${as[@]}" "$pgbin/createdb" -h "$work/sock" -p $port -U ormivar school
url="postgresql://ormivar@/school?host=$work/sock&port=$port"
"$bin" --archive "$url" --init >/dev/null
n=100000
repeat=3
[ "$quick" -eq 1 ] && n=2000 && repeat=1
# The median line by its first field.
median() { sort -g | awk '{v[NR] = $0} END {print v[int((NR + 1) / 2)]}'; }
# Wall seconds and peak KiB of one command, from /usr/bin/time -v.
measure() {
    /usr/bin/time -v "$@" >/dev/null 2>"$work/time" || { cat "$work/time" >&2; exit 1; }
    awk -F': ' '/Elapsed \(wall clock\)/ {n = split($2, p, ":"); s = 0
                    for (i = 1; i <= n; ++i) s = s * 60 + p[i]; wall = s}
                /Maximum resident set size/ {rss = $2}
                END {printf "%s %s\n", wall, rss}' "$work/time"
}
mkdir "$work/r"
"$build/bench_make_records" "$work/r/$n" "$n"
chmod -R a+rX "$work/r"
folder=$(for i in $(seq $repeat); do measure "$bin" --report "$work/r/$n"; done | median)
printf '%8s  %-34s %8s %6s %9s\n' records what seconds ratio "peak MiB"
row() {
    printf '%8d  %-34s %8.2f %5.2fx %9.1f\n' "$n" "$1" "$2" \
        "$(echo "$2 / ${folder% *}" | bc -l)" "$(echo "$3 / 1024" | bc -l)"
}
row "--report DIR (the folder)" $folder
# Into empty tables each time.
once=$(for i in $(seq $repeat); do
    psql "$url" -XAtq -c 'TRUNCATE runs, answers, tests' >/dev/null
    measure "$bin" --archive "$url" --import-results "$work/r/$n"
done | median)
row "--import-results DIR" $once
again=$(measure "$bin" --archive "$url" --import-results "$work/r/$n")
row "--import-results DIR again" $again
# What the import said, and the two reports compared but for their first line.
"$bin" --archive "$url" --import-results "$work/r/$n" | sed 's/^/    /'
"$bin" --report "$work/r/$n" | tail -n +2 >"$work/folder.txt"
"$bin" --report --archive "$url" >"$work/archive.txt"
sed -i -e 1d -e "$(($(wc -l <"$work/folder.txt") + 1))q" "$work/archive.txt"
cmp -s "$work/folder.txt" "$work/archive.txt" || {
    diff "$work/folder.txt" "$work/archive.txt" | head -20 >&2
    echo "the reports differ" >&2
    exit 1
}
archive=$(for i in $(seq $repeat); do measure "$bin" --report --archive "$url"; done | median)
row "--report --archive URL" $archive
