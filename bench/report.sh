#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The report over 10,000 and 100,000 records of a 20-question test: as text, with the
# questions' words and every pupil's answer sheet on the page, as a workbook and as the
# sheets' PDF; each
# against cat of the same records (warm cache, median of 3 each), with its peak resident
# memory (/usr/bin/time -v) and the memory it keeps a run (from 10,000 to 100,000).
#   bench/report.sh [--quick]
# REPORT_BIN=path measures that program instead of the one built here (an older build, say).
set -euo pipefail
cd "$(dirname "$0")/.."
quick=0
[ "${1:-}" = --quick ] && quick=1
scripts/deps.sh time bc
build=${BENCH_BUILD_DIR:-build-bench}
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DORMIVAR_BENCH=ON \
    -DBUILD_TESTING=OFF >/dev/null
cmake --build "$build" --parallel >/dev/null
bin=${REPORT_BIN:-$build/ormivar}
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
repeat=3
[ "$quick" -eq 1 ] && sizes="100 1000" && repeat=1
median() { sort -g | awk '{v[NR] = $1} END {print v[int((NR + 1) / 2)]}'; }
# Wall seconds, CPU seconds and peak KiB of one command, from /usr/bin/time -v.
measure() {
    /usr/bin/time -v "$@" >/dev/null 2>"$work/time" || { cat "$work/time" >&2; exit 1; }
    awk -F': ' '/Elapsed \(wall clock\)/ {n = split($2, p, ":"); s = 0
                    for (i = 1; i <= n; ++i) s = s * 60 + p[i]; wall = s}
                /User time/ {cpu += $2} /System time/ {cpu += $2}
                /Maximum resident set size/ {rss = $2}
                END {printf "%s %s %s\n", wall, cpu, rss}' "$work/time"
}
# cat of every record; the folder holds too many for one command line.
floor() { find "$1" -name '*.json' -print0 | xargs -0 cat >/dev/null; }
export -f floor
declare -A peak seconds
printf '%8s  %-30s %8s %8s %6s %9s %9s %9s\n' records report seconds cat ratio "CPU s" \
    "peak MiB" "out MiB"
for n in $sizes; do
    "$build/bench_make_records" "$work/r$n" "$n" "$work/QWST.txt"
    floor "$work/r$n"
    catT=$(for i in $(seq $repeat); do measure bash -c 'floor "$0"' "$work/r$n" | cut -d' ' -f1; done | median)
    for what in text sheets xlsx pdf; do
        case $what in
        text) args=() out=/dev/null label=text ;;
        sheets) args=(--questions "$work/QWST.txt" --html "$work/p.html" --sheets)
            out=$work/p.html label="--questions --html --sheets" ;;
        xlsx) args=(--questions "$work/QWST.txt" --xlsx "$work/p.xlsx")
            out=$work/p.xlsx label="--questions --xlsx" ;;
        pdf) args=(--questions "$work/QWST.txt" --pdf "$work/p.pdf")
            out=$work/p.pdf label="--questions --pdf" ;;
        esac
        runs=$(for i in $(seq $repeat); do measure "$bin" --report "$work/r$n" "${args[@]}"; done)
        wall=$(echo "$runs" | cut -d' ' -f1 | median)
        cpu=$(echo "$runs" | cut -d' ' -f2 | median)
        rss=$(echo "$runs" | cut -d' ' -f3 | median)
        peak[$what$n]=$rss
        seconds[$what$n]=$wall
        size=0
        [ -f "$out" ] && size=$(stat -c %s "$out")
        printf '%8d  %-30s %8.2f %8.2f %5.1fx %9.2f %9.1f %9.1f\n' "$n" \
            "$label" "$wall" "$catT" \
            "$(echo "$wall / $catT" | bc -l)" "$cpu" "$(echo "$rss / 1024" | bc -l)" \
            "$(echo "$size / 1048576" | bc -l)"
        rm -f "$work/p.html" "$work/p.xlsx" "$work/p.pdf"
    done
done
set -- $sizes
for what in text sheets xlsx pdf; do
    printf 'kept a run, %-6s: %6.0f bytes (peak at %d less peak at %d, over the runs between)\n' \
        "$what" "$(echo "(${peak[$what$2]} - ${peak[$what$1]}) * 1024 / ($2 - $1)" | bc -l)" "$2" "$1"
done
# A sheet's own time: the report with the sheets less the report without them, a run.
for n in $sizes; do
    html=$(echo "(${seconds[sheets$n]} - ${seconds[text$n]}) * 1000 / $n" | bc -l)
    pdf=$(echo "(${seconds[pdf$n]} - ${seconds[text$n]}) * 1000 / $n" | bc -l)
    printf 'a sheet at %d: HTML %.3f ms, PDF %.3f ms (%.1fx)\n' "$n" "$html" "$pdf" \
        "$(echo "$pdf / ($html + 0.000001)" | bc -l)"
done
