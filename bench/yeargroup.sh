#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# A year group connecting at once: 300 and 1000 pupils, each its own TLS connection from one
# of 50 loopback addresses, through hello, begin, QUESTIONS answers and the end as fast as
# the replies come (bench_class_yeargroup). The same class against the program's own
# `ormivar --serve` (its defaults but --serve-per-pc 0: fifty addresses stand for a year
# group's PCs) and against a floor started in the same run: a minimal asyncio TLS server
# with canned replies (bench/tls_floor.py) that writes nothing.
#
#   bench/yeargroup.sh        PUPILS="300 1000" QUESTIONS=10 TRIES=3 to change it
set -euo pipefail
cd "$(dirname "$0")/.."
pupils=${PUPILS:-300 1000}
questions=${QUESTIONS:-10}
tries=${TRIES:-3}

build=${BENCH_BUILD_DIR:-build-bench}
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DORMIVAR_BENCH=ON \
    -DBUILD_TESTING=OFF >/dev/null
cmake --build "$build" --parallel >/dev/null
build=$(cd "$build" && pwd)

# The results folder on the build's disk: an fsync there is what it costs.
work=$(mktemp -d "$build/yeargroup.XXXXXX")
pids=()
cleanup() {
    for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
    rm -rf "$work"
}
trap cleanup EXIT
export QT_QPA_PLATFORM=offscreen XDG_RUNTIME_DIR=$work/runtime XDG_DATA_HOME=$work/data
mkdir -p "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"
openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -days 1 \
    -subj /CN=127.0.0.1 -keyout "$work/key.pem" -out "$work/cert.pem" 2>/dev/null

# Waits for a line matching PATTERN in FILE, at most 30 s.
wait_for() {
    for _ in $(seq 300); do
        grep -q "$2" "$1" 2>/dev/null && return 0
        sleep 0.1
    done
    echo "not started: $1" >&2
    return 1
}

# Prints the bench's "key value" lines for one class against one listener.
#   against WAY N TRY
against() {
    local way=$1 n=$2 k=$3 port code out=$work/$1.$2.$3
    port=$((20000 + RANDOM % 20000))
    if [ "$way" = floor ]; then
        python3 bench/tls_floor.py "$port" "$work/cert.pem" "$work/key.pem" >"$out.log" 2>&1 &
        pids+=($!)
        wait_for "$out.log" ready
        code=000000
    else
        rm -rf "$work/results" "$XDG_DATA_HOME"
        for q in $(seq "$questions"); do
            printf '#\nQWST:\nВопрос %s\nEND.\nGOTHIC:\n+\nа\n-\nб\n-\nв\n-\nг\nEND.\n' "$q"
        done >"$work/QWST.txt"
        echo EXIT >>"$work/QWST.txt"
        "$build/ormivar" --serve "$work/QWST.txt" --results "$work/results" --port "$port" \
            --listen 127.0.0.1 --serve-per-pc 0 >"$out.log" 2>"$out.err" &
        pids+=($!)
        wait_for "$out.log" "Код урока"
        code=$(awk '/^Код урока/ { print $3 }' "$out.log")
    fi
    "$build/bench_class_yeargroup" "$port" "$code" "$n" "$questions" >"$out" 2>>"$work/pupils.err"
    if [ "$way" = server ]; then
        # Every pupil's record in the folder, and the server's CPU (utime + stime, start-up
        # included) over the class's answers.
        echo "records $(find "$work/results" -name '*.json' | wc -l)" >>"$out"
        # Right: one a pupil, each finished with every answer counted (the bench ticks the key).
        python3 - "$work/results" "$questions" >>"$out" <<'EOF'
import glob, json, sys
names = set()
for f in glob.glob(sys.argv[1] + "/*.json"):
    r = json.load(open(f, encoding="utf-8"))
    if (r["ended_by"] == "finished" and r["grade"] == 5 and r["points"] == r["maximum"]
            and r["questions"]["count"] == int(sys.argv[2])):
        names.add(r["pupil"]["name"])
print("right", len(names))
EOF
        awk -v n=$((n * questions)) -v hz="$(getconf CLK_TCK)" \
            '{ printf "cpu_per_answer_us %d\n", ($14 + $15) * 1000000 / hz / n }' \
            "/proc/${pids[-1]}/stat" >>"$out"
    fi
    kill "${pids[-1]}" 2>/dev/null || true
    wait "${pids[-1]}" 2>/dev/null || true
    cat "$out"
}

median() { sort -g | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }

row() { printf '| %-12s | %6s | %13s | %13s | %13s | %8s | %7s | %14s | %12s |\n' "$@"; }
echo "Machine: $(nproc) cores, $(awk -F': ' '/model name/ { print $2; exit }' /proc/cpuinfo);" \
    "$questions answers each, median of $tries"
echo
row listener pupils "wall" "connect, med" "connect, max" "in 5 s" retries "records, right" "CPU / answer"
echo "|--------------|--------|---------------|---------------|---------------|----------|---------|----------------|--------------|"
for n in $pupils; do
    for way in floor server; do
        for k in $(seq "$tries"); do against "$way" "$n" "$k" >/dev/null; done
        pick() { for k in $(seq "$tries"); do awk -v key="$1" '$1 == key { print $2 }' "$work/$way.$n.$k"; done | median; }
        row "$way" "$n" "$(pick wall_ms) ms" "$(pick connect_median_ms) ms" "$(pick connect_max_ms) ms" \
            "$(pick connected)" "$(pick retries)" "$([ "$way" = server ] && echo "$(pick records), $(pick right)" || echo -)" \
            "$([ "$way" = server ] && echo "$(pick cpu_per_answer_us) µs" || echo -)"
    done
done
