#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The journal's and the report's figures, each against its floor in the same run:
#   --report over 10,000 records against cat of the same files (warm cache);
#   the report's peak memory at 10,000 and at 100,000 records;
#   a Next press with the journal against one without (median of 300 each, in turns).
#   bench/journal.sh [--quick]
set -euo pipefail
cd "$(dirname "$0")/.."
quick=0
[ "${1:-}" = --quick ] && quick=1
# GNU time for the peak, bc for the sums.
scripts/deps.sh time bc
build=${BENCH_BUILD_DIR:-build-bench}
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DORMIVAR_BENCH=ON \
    -DBUILD_TESTING=OFF >/dev/null
cmake --build "$build" --parallel >/dev/null
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export QT_QPA_PLATFORM=offscreen XDG_RUNTIME_DIR=$work
small=10000 big=100000
[ "$quick" -eq 1 ] && small=100 big=1000
"$build/bench_make_records" "$work/r$small" "$small"
"$build/bench_make_records" "$work/r$big" "$big"

now() { date +%s.%N; }
median() { sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
tries=$([ "$quick" -eq 1 ] && echo 1 || echo 7)
cat "$work/r$small"/*.json >/dev/null # warm the cache for both
: >"$work/report" && : >"$work/cat"
for _ in $(seq "$tries"); do
    t0=$(now); "$build/ormivar" --report "$work/r$small" >/dev/null; t1=$(now)
    cat "$work/r$small"/*.json >/dev/null; t2=$(now)
    echo "$t1 - $t0" | bc -l >>"$work/report"
    echo "$t2 - $t1" | bc -l >>"$work/cat"
done
rep=$(median <"$work/report") floor=$(median <"$work/cat")

# Peak resident memory of the whole process, in KiB.
peak() { /usr/bin/time -f %M "$build/ormivar" --report "$1" 2>&1 >/dev/null | tail -n1; }
p_small=$(peak "$work/r$small") p_big=$(peak "$work/r$big")

read -r plain journaled < <("$build/bench_journal_next" "$([ "$quick" -eq 1 ] && echo 20 || echo 300)" "$work")

awk -v rep="$rep" -v floor="$floor" -v ps="$p_small" -v pb="$p_big" -v small="$small" -v big="$big" \
    -v a="$plain" -v b="$journaled" 'BEGIN {
    printf "| figure | measured | floor | ratio | target |\n|---|---|---|---|---|\n"
    printf "| --report, %d records | %.0f ms | %.0f ms (cat) | %.2fx | <= 3x |\n", small, rep * 1000, floor * 1000, rep / floor
    printf "| peak memory, %d vs %d records | %.1f MiB | %.1f MiB | %+.1f MiB | <= 2 MiB apart |\n", big, small, pb / 1024, ps / 1024, (pb - ps) / 1024
    printf "| Next with the journal vs without | %.0f us | %.0f us | +%.2f ms | < 5 ms added |\n", b, a, (b - a) / 1000
}'
