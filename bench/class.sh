#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# A whole class at once, one table: 30 and 300 pupils answering 28 questions, each way of
# collecting the results a block of rows. Per Next: the time from the press until the next
# question shows and until the answer is on disk (median and p99); the CPU per answer.
#
#   today's drop-box: every pupil's program with its own journal, the records written into
#                     one results folder on this disk (bench_class_dropbox)
#   the class server: the program's `ormivar --serve` on loopback, every pupil's program
#                     a client of it (bench_class_server)
#
# The same class for every way: pupils start within one second; a pupil presses Next a think
# time (uniform in 0..2*THINK_MS) after the question showed, never before the last answer
# is on disk.
#
#   bench/class.sh [--quick]     PUPILS="30 300" QUESTIONS=28 THINK_MS=50 TRIES=5 to change it
set -euo pipefail
cd "$(dirname "$0")/.."

quick=0
case "${1:-}" in
--quick) quick=1 ;;
"") ;;
*)
    echo "usage: bench/class.sh [--quick]" >&2
    exit 2
    ;;
esac
pupils=${PUPILS:-30 300}
questions=${QUESTIONS:-28}
think=${THINK_MS:-50}
if [ "$quick" -eq 1 ]; then
    pupils=${PUPILS:-3 30}
    questions=${QUESTIONS:-5}
fi

build=${BENCH_BUILD_DIR:-build-bench}
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DORMIVAR_BENCH=ON \
    -DBUILD_TESTING=OFF >/dev/null
cmake --build "$build" --parallel >/dev/null
build=$(cd "$build" && pwd)
logs=$build/bench-logs
mkdir -p "$logs"

# The results folder on the build's disk, not on a tmpfs: an fsync there is what it costs.
work=$(mktemp -d "$build/class.XXXXXX")
trap 'rm -rf "$work"' EXIT
export QT_QPA_PLATFORM=offscreen XDG_RUNTIME_DIR=$work/runtime XDG_DATA_HOME=$work/data
mkdir -p "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"

# Every figure the median of the tries: the disk's mood changes from run to run.
tries=${TRIES:-$([ "$quick" -eq 1 ] && echo 1 || echo 5)}
median_of() {
    cat "$@" | sort -k1,1 -k2,2g | awk '
        { v[$1, ++n[$1]] = $2 }
        END { for (k in n) print k, v[k, int((n[k] + 1) / 2)] }'
}

# Each row's figures go to $work/figures.WAY.N as "key value" lines: pupils, answers,
# shown_median_us, shown_p99_us, disk_median_us, disk_p99_us, cpu_us_per_answer and,
# where there is one, the note column.
# One way's bench run $tries times into OUT.1..., their median into OUT; every pupil's run
# must have reached the folder, or the figures are of something else.
#   tried N OUT COMMAND...
tried() {
    local n=$1 out=$2
    shift 2
    for k in $(seq "$tries"); do
        "$@" >"$out.$k" 2>>"$logs/class.txt"
    done
    median_of "$out".* >"$out"
    awk -v n="$n" '$1 == "records" && $2 != n { print "records: " $2 " of " n > "/dev/stderr"; bad = 1 }
        END { exit bad }' "$out"
}

dropbox_row() {
    local n=$1 out=$work/figures.dropbox.$1
    printf 'drop-box, %s pupils, %s times\n' "$n" "$tries" >&2
    tried "$n" "$out" "$build/bench_class_dropbox" "$n" "$questions" "$think" "$work"
    local window
    window=$(awk '$1 == "window_cpu_us_per_answer" { printf "%.0f", $2 }' "$out")
    echo "note $window us of it the window" >>"$out"
}

# The class server: the program's own `ormivar --serve` on loopback and the same class,
# each pupil a window with its own client (bench_class_server). "disk" is until the
# server's reply to the answer, which it sends once the answer is synced on its disk;
# cpu_us_per_answer is the server process's (utime + stime), and its memory per pupil (RSS
# after the class less before) goes into the note.
server_row() {
    local n=$1 out=$work/figures.server.$1
    printf 'class server, %s pupils, %s times\n' "$n" "$tries" >&2
    tried "$n" "$out" "$build/bench_class_server" "$build/ormivar" "$n" "$questions" "$think" "$work"
    local rss
    rss=$(awk '$1 == "server_rss_kb_per_pupil" { printf "%.0f", $2 }' "$out")
    echo "note server RSS $rss KiB/pupil" >>"$out"
}

for n in $pupils; do
    dropbox_row "$n"
    server_row "$n"
done

cpu=$(awk -F': ' '/model name/ { print $2; exit }' /proc/cpuinfo)
echo
echo "Machine: $(nproc) cores, ${cpu:-unknown CPU}; $questions questions, think ${think} ms;" \
    "$([ "$quick" -eq 1 ] && echo 'quick run' || echo 'full run')"
echo
row() {
    printf '| %-14s | %6s | %7s | %13s | %13s | %13s | %13s | %13s | %-26s |\n' "$@"
}
row way pupils answers "shown, median" "shown, p99" "disk, median" "disk, p99" "CPU / answer" note
echo "|----------------|--------|---------|---------------|---------------|---------------|---------------|---------------|----------------------------|"
for way in dropbox server; do
    for n in $pupils; do
        f=$work/figures.$way.$n
        label=$([ "$way" = dropbox ] && echo "drop-box" || echo "class server")
        if [ ! -s "$f" ]; then
            row "$label" "$n" - - - - - - "not built yet"
            continue
        fi
        awk -v label="$label" '
            { v[$1] = $2; if ($1 == "note") { $1 = ""; note = substr($0, 2) } }
            function t(x) { return x >= 1000 ? sprintf("%.1f ms", x / 1000) : sprintf("%.0f us", x) }
            END {
                printf "| %-14s | %6d | %7d | %13s | %13s | %13s | %13s | %13s | %-26s |\n", label,
                    v["pupils"], v["answers"], t(v["shown_median_us"]), t(v["shown_p99_us"]),
                    t(v["disk_median_us"]), t(v["disk_p99_us"]), t(v["cpu_us_per_answer"]), note
            }' "$f"
    done
done
