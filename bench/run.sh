#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Builds the benchmarks in build-bench/ (Release, or $BENCH_BUILD_DIR) and runs
# them all, then prints one table: figure, measured, floor, ratio, target, met.
# Every figure is measured in the same run as its floor. Exit status 1 when a
# target is missed.
#
#   bench/run.sh           the full run, about six minutes
#   bench/run.sh --quick   each benchmark once, for CI: no target is judged, and
#                          the minute-long countdown is left out
set -euo pipefail
cd "$(dirname "$0")/.."

quick=0
case "${1:-}" in
--quick) quick=1 ;;
"") ;;
*)
    echo "usage: bench/run.sh [--quick]" >&2
    exit 2
    ;;
esac

scripts/deps.sh
build=${BENCH_BUILD_DIR:-build-bench}
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DORMIVAR_BENCH=ON \
    -DBUILD_TESTING=OFF >/dev/null
cmake --build "$build" --parallel >/dev/null
build=$(cd "$build" && pwd)
logs=$build/bench-logs
rm -rf "$logs"
mkdir -p "$logs"

work=$(mktemp -d)
figures=$work/figures # "KEY VALUE" lines, gathered for the table
: >"$figures"
started=() # every background process this script started, by pid
cleanup() {
    for pid in "${started[@]}"; do
        kill "$pid" 2>/dev/null || true
    done
    wait 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT

step() { printf '%s\n' "$*" >&2; }
record() { printf '%s %s\n' "$1" "$2" >>"$figures"; }

# CPU seconds (user + system) a process has used so far.
cpu_seconds() {
    # Fields after the command name, which ends at the last ')': utime is the 12th, stime the 13th.
    awk -v hz="$(getconf CLK_TCK)" '{ sub(/.*\) /, ""); print ($12 + $13) / hz }' "/proc/$1/stat"
}

export QT_QPA_PLATFORM=offscreen
export XDG_RUNTIME_DIR=${XDG_RUNTIME_DIR:-$work/runtime}
mkdir -p "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"

# ---- 1, 2: Start and Next, in process ----------------------------------------
step "Question files of 10, 10 000, 100 000 and 1 000 000 questions"
files=$work/files
"$build/bench_run" --files "$files" --make-files

step "Start and Next (Google Benchmark; the console table is in $logs/run.txt)"
if [ "$quick" -eq 1 ]; then
    gbench=(--benchmark_min_time=0.00001)
else
    # Repetitions taken in random order, so that a noisy moment falls on figure and floor alike.
    gbench=(--benchmark_repetitions=15 --benchmark_min_time=0.2
        --benchmark_report_aggregates_only=true --benchmark_enable_random_interleaving=true)
fi
"$build/bench_run" --files "$files" --figures "$work/run.figures" "${gbench[@]}" \
    >"$logs/run.txt" 2>&1 || {
    cat "$logs/run.txt" >&2
    exit 1
}
cat "$work/run.figures" >>"$figures"

# ---- 3: peak memory, a process per file ----------------------------------------
step "Peak memory"
tries=$([ "$quick" -eq 1 ] && echo 1 || echo 3)
for n in 10 1000000; do
    peaks=()
    for _ in $(seq "$tries"); do
        peaks+=("$("$build/bench_peak" "$files/q$n" 2>>"$logs/peak.txt")")
    done
    # The median of the tries.
    record "peak/$n" "$(printf '%s\n' "${peaks[@]}" | sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] / 1024 }')"
done
# With 20 drawn: what keeping where every block starts costs, per question of the bank.
peaks=()
for _ in $(seq "$tries"); do
    peaks+=("$("$build/bench_peak" "$files/q1000000" 20 2>>"$logs/peak.txt")")
done
record "peak_pick20/1000000" "$(printf '%s\n' "${peaks[@]}" | sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] / 1024 }')"

# ---- 3a: a bank of 10,000 questions brought in ----------------------------------
step "A GIFT bank of 10,000 questions brought in, against reading the result as text"
read -r imported readback < <("$build/bench_import" "$([ "$quick" -eq 1 ] && echo 1 || echo 7)" 2>>"$logs/import.txt")
record import/10000 "$imported"
record import_read/10000 "$readback"
# A large bank brought in by --import in a process of its own: its peak against the bank.
read -r import_peak import_bank < <("$build/bench_import" --peak "$([ "$quick" -eq 1 ] && echo 5 || echo 50)" 2>>"$logs/import.txt")
record import_peak/mib "$import_peak"
record import_bank/mib "$import_bank"

# ---- 3b: the budget from the click, at several phases of the running timer ----
phases=$([ "$quick" -eq 1 ] && echo 1300 || echo "1100 1300 1500 1700 1900")
# The report's own bench (bench/report.sh, minutes in full) is smoke-run here in the quick
# mode, on this build, so that it keeps working.
if [ "$quick" -eq 1 ]; then
    step "The teacher's report, its sheets, workbook and PDF (bench/report.sh --quick)"
    BENCH_BUILD_DIR=$build bench/report.sh --quick >"$logs/report.txt" 2>&1 || {
        cat "$logs/report.txt" >&2
        exit 1
    }
fi

# The school's archive against the folder (bench/archive.sh, a minute in full) the same way,
# where PostgreSQL 15 is installed.
if [ "$quick" -eq 1 ] && [ -x /usr/lib/postgresql/15/bin/initdb ]; then
    step "The archive: --import-results and --report --archive against the folder (bench/archive.sh --quick)"
    BENCH_BUILD_DIR=$build bench/archive.sh --quick >"$logs/archive.txt" 2>&1 || {
        cat "$logs/archive.txt" >&2
        exit 1
    }
fi

step "The budget from the click: a 20 s test started at $(echo $phases | wc -w) phases, side by side"
pids=()
for p in $phases; do
    "$build/bench_budget" "$p" >"$work/budget.$p" 2>>"$logs/budget.txt" &
    pids+=($!)
    started+=($!)
done
for pid in "${pids[@]}"; do
    wait "$pid" || {
        cat "$logs/budget.txt" >&2
        exit 1
    }
done
# The worst of the phases, by its distance from the stated budget.
record budget/late_ms "$(cat "$work"/budget.* | awk '{ a = $1 < 0 ? -$1 : $1; if (NR == 1 || a > w) { w = a; v = $1 } } END { print v }')"

# ---- the rest needs a screen: one Xvfb for all of it -------------------------
step "Xvfb"
exec {displayfd}>"$work/display"
Xvfb -displayfd "$displayfd" -screen 0 1024x768x24 -nolisten tcp >"$logs/xvfb.txt" 2>&1 &
started+=($!)
exec {displayfd}>&-
for _ in $(seq 100); do
    [ -s "$work/display" ] && break
    sleep 0.1
done
[ -s "$work/display" ] || {
    echo "Xvfb did not start" >&2
    exit 1
}
export DISPLAY=:$(head -n1 "$work/display")
unset QT_QPA_PLATFORM

# ---- 4: start-up to the first paint -----------------------------------------
step "Start-up to the first paint"
runs=$([ "$quick" -eq 1 ] && echo 1 || echo 15)
# In a folder with a question file: the program reads its rules for the welcome screen.
(cd "$files/q10" && exec "$build/bench_startup" "$runs" "$build/bench_paint_bare" \
    "$build/bench_paint_nointro" "$build/bench_paint_form" "$build/bench_paint_bare_clip" \
    "$build/bench_paint_empty" "$build/bench_paint_program") >"$work/startup" 2>"$logs/startup.txt"
awk '{ print "startup/" $1 "/" $2, $3 }' "$work/startup" >>"$figures"

# ---- 7 (starts here, read at the end): memory and threads after the intro ------
# Two programs age while the countdown and the idle CPU are taken (after the
# start-up figures, which they would disturb): one that played the
# intro and one started without it (--intro ""), read a minute after start-up.
mem_wait=$([ "$quick" -eq 1 ] && echo 14 || echo 60)
mkdir -p "$work/mem"
cp "$files/q10/QWST.txt" "$work/mem/"
(cd "$work/mem" && exec "$build/ormivar") >"$logs/mem-intro.txt" 2>&1 &
mem_intro=$!
started+=($mem_intro)
(cd "$work/mem" && exec "$build/ormivar" --intro "") >"$logs/mem-none.txt" 2>&1 &
mem_none=$!
started+=($mem_none)
# Read on time in the background, whatever the sections between take.
(
    sleep "$mem_wait"
    for which in intro none; do
        pid=$([ "$which" = intro ] && echo "$mem_intro" || echo "$mem_none")
        kill -0 "$pid" 2>/dev/null || exit 1
        awk -v w="$which" '/^VmRSS:/ { print "mem/" w "/rss", $2 / 1024 }
            /^Threads:/ { print "mem/" w "/threads", $2 }' "/proc/$pid/status"
    done >"$work/mem.figures"
) &
mem_reader=$!
started+=($mem_reader)

# ---- 5: the countdown on a busy machine (full run only) ------------------------
if [ "$quick" -eq 0 ]; then
    step "The countdown: 60 s with $(nproc) busy loops"
    spinners=()
    for _ in $(seq "$(nproc)"); do
        yes >/dev/null &
        spinners+=($!)
        started+=($!)
    done
    QT_QPA_PLATFORM=offscreen "$build/bench_countdown" 60 >"$work/countdown" 2>"$logs/countdown.txt"
    kill "${spinners[@]}"
    awk '{ print "countdown/" $1, $2 }' "$work/countdown" >>"$figures"
fi

# ---- 6: idle CPU on the welcome screen after the intro -----------------------
settle=$([ "$quick" -eq 1 ] && echo 13 || echo 14)
span=$([ "$quick" -eq 1 ] && echo 4 || echo 20)
step "Idle CPU: the program and a bare window, ${settle} s in, over ${span} s"
mkdir -p "$work/idle"
cp "$files/q10/QWST.txt" "$work/idle/"
(cd "$work/idle" && exec "$build/ormivar") >"$logs/idle-ormivar.txt" 2>&1 &
program=$!
started+=($program)
"$build/bench_paint_bare" --stay >"$logs/idle-bare.txt" 2>&1 &
bare=$!
started+=($bare)
sleep "$settle"
for pid in "$program" "$bare"; do
    kill -0 "$pid" 2>/dev/null || {
        echo "a window under test has gone; see $logs/idle-*.txt" >&2
        exit 1
    }
done
p0=$(cpu_seconds "$program")
b0=$(cpu_seconds "$bare")
sleep "$span"
p1=$(cpu_seconds "$program")
b1=$(cpu_seconds "$bare")
kill "$program" "$bare"
record idle/program "$(awk -v a="$p0" -v b="$p1" -v s="$span" 'BEGIN { print (b - a) / s * 100 }')"
record idle/bare "$(awk -v a="$b0" -v b="$b1" -v s="$span" 'BEGIN { print (b - a) / s * 100 }')"

# ---- 7: memory and threads, read -------------------------------------------
step "Resident memory and threads ${mem_wait} s after start-up, with the intro and without"
wait "$mem_reader" || {
    echo "a window under test has gone; see $logs/mem-*.txt" >&2
    exit 1
}
record mem/seconds "$mem_wait"
cat "$work/mem.figures" >>"$figures"
kill "$mem_intro" "$mem_none"

# ---- the table --------------------------------------------------------------
cp "$figures" "$logs/figures.txt"
mem=$(awk '/MemTotal/ { printf "%.0f GiB", $2 / 1048576 }' /proc/meminfo)
cpu=$(awk -F': ' '/model name/ { print $2; exit }' /proc/cpuinfo)
echo
echo "Machine: $(nproc) cores, ${cpu:-unknown CPU}, $mem; $([ "$quick" -eq 1 ] && echo 'quick run: targets not judged' || echo 'full run')"
echo
awk -v quick="$quick" '
{ v[$1] = $2 }
function has(k) { return k in v }
function num(x, unit) {
    if (unit == "ms" && x < 1) return sprintf("%.1f us", x * 1000)
    if (unit == "ms") return sprintf("%.1f ms", x)
    if (unit == "us") return sprintf("%.1f us", x)
    if (unit == "MiB") return sprintf("%.1f MiB", x)
    if (unit == "%") return sprintf("%.2f %%", x)
    if (unit == "s") return sprintf("%d s", x)
    return sprintf("%.1f %s", x, unit)
}
function verdict(ok) {
    if (quick) return "-"
    if (!ok) missed++
    return ok ? "yes" : "NO"
}
function row(figure, measured, floor, ratio, target, met) {
    printf "| %-36s | %-11s | %-11s | %-6s | %-19s | %-4s |\n", figure, measured, floor, ratio, target, met
}
function ratio(a, b) { return b > 0 ? sprintf("%.2fx", a / b) : "-" }
function abs(x) { return x < 0 ? -x : x }
BEGIN { missed = 0 }
END {
    row("figure", "measured", "floor", "ratio", "target", "met?")
    print "|--------------------------------------|-------------|-------------|--------|---------------------|------|"
    split("10 10000 1000000", sizes, " ")
    label["10"] = "10"; label["10000"] = "10,000"; label["1000000"] = "1,000,000"
    for (i = 1; i <= 3; i++) {
        n = sizes[i]; s = v["start/" n]; f = v["floor_scan/" n]
        target = n == "1000000" ? "<= 1.5x the scan" : ""
        met = n == "1000000" ? verdict(s <= 1.5 * f) : ""
        row("Start, " label[n] " questions", num(s, "ms"), num(f, "ms"), ratio(s, f), target, met)
    }
    s = v["read_all/1000000"]; f = v["floor_scan/1000000"]
    row("  every line through readLn, 1M", num(s, "ms"), num(f, "ms"), ratio(s, f), "", "")
    base = v["next/10"]
    row("Next, 10 questions", num(base, "ms"), "", "", "< 1 ms", verdict(base < 1))
    for (i = 2; i <= 3; i++) {
        n = sizes[i]; s = v["next/" n]
        row("Next, " label[n] " questions", num(s, "ms"), num(base, "ms"), ratio(s, base), "<= 1.1x, < 1 ms", verdict(s <= 1.1 * base && s < 1))
    }
    row("  repaint after Next, 1M (offscreen)", num(v["next/1000000:repaint_us"], "us"), "", "", "", "")
    s = v["start_pick20/1000000"]; f = v["start/1000000"]
    row("Start, --pick 20 of 1M vs all of 1M", num(s, "ms"), num(f, "ms"), ratio(s, f), "", "")
    s = v["start_lab/1000000"]; f = v["start/1000000"]
    row("Start in a lab (whole file checked), 1M", num(s, "ms"), num(f, "ms"), ratio(s, f), "<= 1.3x Start", verdict(s <= 1.3 * f))
    s = v["check/100000"]; f = v["start_lab/100000"]
    row("--check vs Start in a lab, 100k", num(s, "ms"), num(f, "ms"), ratio(s, f), "<= 3x Start", verdict(s <= 3 * f))
    s = v["next_pick20/1000000"]; f = v["next/1000000"]
    row("Next, --pick 20 of 1M vs all of 1M", num(s, "ms"), num(f, "ms"), ratio(s, f), "", "")
    s = v["peak/1000000"]; f = v["peak/10"]
    row("Peak RSS, 1M questions vs 10", num(s, "MiB"), num(f, "MiB"), ratio(s, f), "<= floor + 2 MiB", verdict(s - f <= 2))
    s = v["peak_pick20/1000000"]; f = v["peak/1000000"]
    row("  --pick 20: bytes per bank question", sprintf("%.1f B", (s - f) * 1048576 / 1000000), "", "", "", "")
    s = v["startup/bench_paint_form/paint"]; f = v["startup/bench_paint_bare/paint"]
    row("First paint, intro included", num(s, "ms"), num(f, "ms"), ratio(s, f), "<= 1.3x bare window", verdict(s <= 1.3 * f))
    s = v["startup/bench_paint_nointro/paint"]
    row("  the same window without the intro", num(s, "ms"), num(f, "ms"), ratio(s, f), "", "")
    s = v["startup/bench_paint_form/paint"]; f = v["startup/bench_paint_bare_clip/paint"]
    row("  against a bare window that opens the clip", num(s, "ms"), num(f, "ms"), ratio(s, f), "", "")
    s = v["startup/bench_paint_program/paint"]; f = v["startup/bench_paint_empty/paint"]
    row("Welcome screen, the program without the intro", num(s, "ms"), num(f, "ms"), ratio(s, f), "<= 1.5x empty window", verdict(s <= 1.5 * f))
    s = v["import/10000"]; f = v["import_read/10000"]
    row("--import of a 10,000-question bank", num(s, "ms"), num(f, "ms"), ratio(s, f), "<= 2x reading it", verdict(s <= 2 * f))
    s = v["import_peak/mib"]; f = v["import_bank/mib"]
    row("--import peak RSS vs the size of the bank", num(s, "MiB"), num(f, "MiB"), ratio(s, f), "<= 3x the bank", verdict(s <= 3 * f))
    s = v["budget/late_ms"]
    row("Results after the click, less 20 s", sprintf("%+.1f ms", s), "", "", "within 50 ms", verdict(abs(s) <= 50))
    if (has("countdown/wall_s")) {
        d = abs(v["countdown/shown_s"] - v["countdown/wall_s"])
        row("Countdown, 60 s on a busy machine", sprintf("%d s shown", v["countdown/shown_s"]), sprintf("%.2f s wall", v["countdown/wall_s"]), "", "differ <= 1 s", verdict(d <= 1))
        s = abs(v["countdown/form_drift_ms"]); f = abs(v["countdown/bare_drift_ms"])
        row("  phase drift over " v["countdown/form_ticks"] " ticks", sprintf("%.1f ms", s), sprintf("%.1f ms", f), ratio(s, f), "<= 20 ms", verdict(s <= 20))
        row("  worst tick off the second", sprintf("%.1f ms", v["countdown/form_worst_ms"]), sprintf("%.1f ms", v["countdown/bare_worst_ms"]), "", "", "")
    } else {
        row("Countdown, 60 s on a busy machine", "skipped", "", "", "full run only", "-")
    }
    s = v["idle/program"]; f = v["idle/bare"]
    # /proc counts in clock ticks: below 0.1 % over the span a ratio says nothing.
    row("Idle CPU on the welcome screen", num(s, "%"), num(f, "%"), f >= 0.1 ? ratio(s, f) : "-", "<= 1 % of a core", verdict(s <= 1))
    s = v["mem/intro/rss"]; f = v["mem/none/rss"]
    row("RSS " v["mem/seconds"] " s in, intro vs none", num(s, "MiB"), num(f, "MiB"), ratio(s, f), "<= 1.5x", verdict(s <= 1.5 * f))
    s = v["mem/intro/threads"]; f = v["mem/none/threads"]
    row("  threads " v["mem/seconds"] " s in, intro vs none", s, f, "", "the same", verdict(s == f))
    if (!quick && missed) {
        printf "\n%d target(s) missed.\n", missed
        exit 1
    }
}' "$figures"
