#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The report with the questions' words and every pupil's answer sheet on the page, against
# cat of the same records (warm cache), at 10,000 and 100,000 records; and its peak memory
# with and without the sheets.
#   bench/report.sh [--quick]
set -euo pipefail
cd "$(dirname "$0")/.."
quick=0
[ "${1:-}" = --quick ] && quick=1
scripts/deps.sh time bc
build=${BENCH_BUILD_DIR:-build-bench}
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DORMIVAR_BENCH=ON \
    -DBUILD_TESTING=OFF >/dev/null
cmake --build "$build" --parallel >/dev/null
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export QT_QPA_PLATFORM=offscreen XDG_RUNTIME_DIR=$work
# The 20 questions make_records keys: box k of question q is keyed when (q + k) % 3 == 0.
{
    for q in $(seq 1 20); do
        printf '#\nQWST:\nВопрос номер %d: какие из вариантов верны?\nEND.\nGOTHIC:\n' "$q"
        for k in 0 1 2 3; do
            [ $(((q + k) % 3)) -eq 0 ] && echo + || echo -
            echo "Вариант $((k + 1)) вопроса $q"
        done
        echo END.
    done
    echo EXIT
} >"$work/QWST.txt"
sizes="10000 100000"
[ "$quick" -eq 1 ] && sizes="100 1000"
now() { date +%s.%N; }
for n in $sizes; do
    "$build/bench_make_records" "$work/r$n" "$n" "$work/QWST.txt"
    cat "$work/r$n"/*.json >/dev/null
    t0=$(now); cat "$work/r$n"/*.json >/dev/null; t1=$(now)
    "$build/ormivar" --report "$work/r$n" --questions "$work/QWST.txt" --html "$work/p.html" \
        --sheets >/dev/null; t2=$(now)
    catT=$(echo "$t1 - $t0" | bc -l) rep=$(echo "$t2 - $t1" | bc -l)
    plain=$(/usr/bin/time -f %M "$build/ormivar" --report "$work/r$n" 2>&1 >/dev/null | tail -n1)
    sheets=$(/usr/bin/time -f %M "$build/ormivar" --report "$work/r$n" --questions "$work/QWST.txt" \
        --html "$work/p.html" --sheets 2>&1 >/dev/null | tail -n1)
    page=$(stat -c %s "$work/p.html")
    printf '%7d records: report with words and sheets %.2f s, cat %.2f s (%.1fx); peak %d MiB '
    printf '(%d MiB without the page); page %d MiB\n' \
        "$n" "$rep" "$catT" "$(echo "$rep / $catT" | bc -l)" $((sheets / 1024)) $((plain / 1024)) \
        $((page / 1048576))
done
