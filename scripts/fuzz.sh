#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Builds the fuzzer (clang, ASan, UBSan) into build-fuzz/ and runs it for SECONDS
# (default 60) with one worker a core, on a copy of fuzz/corpus/ and fuzz/regressions/.
# Fails on any finding; the findings and the workers' logs are then kept in
# build-fuzz/findings/.
#   scripts/fuzz.sh [SECONDS] [extra libFuzzer flags...]
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
# clang with libFuzzer and its sanitizer runtimes; llvm-symbolizer names the frames
# of a finding.
scripts/deps.sh clang libclang-rt-14-dev llvm
seconds=${1:-60}
shift || true
extra=("$@")

cmake --preset fuzz >/dev/null
cmake --build --preset fuzz
workers=$(nproc)

# One target for SECONDS on a copy of its corpus (and the earlier findings); fails on any
# finding, keeping it in build-fuzz/findings/.
fuzz() {
    local name=$1 corpus=$2 regressions=${3:-}
    local exe=$root/build-fuzz/$name

    # Written to all the time: memory, where there is a /dev/shm.
    base=${TMPDIR:-/tmp}
    [ -d /dev/shm ] && [ -w /dev/shm ] && base=/dev/shm
    work=$(mktemp -d "$base/ormivar-fuzz.XXXXXX")
    works+=("$work")
    cp -r "$corpus" "$work/corpus"
    # Every earlier finding is run first, as part of the corpus.
    [ -z "$regressions" ] || cp "$regressions"/* "$work/corpus/"
    mkdir "$work/findings" "$work/runs"

    echo "Fuzzing $name for $seconds s with $workers workers..."
    status=0
    # A smaller quarantine and no allocation stacks make it about twice as fast; a
    # finding is re-run with the defaults to see it whole.
    (cd "$work" && TMPDIR="$work/runs" XDG_RUNTIME_DIR="$work/runs" \
        ASAN_OPTIONS=${ASAN_OPTIONS:-quarantine_size_mb=16:malloc_context_size=0} \
        "$exe" -jobs="$workers" -workers="$workers" -max_total_time="$seconds" \
        -max_len=65536 -rss_limit_mb=2048 -timeout=30 -print_final_stats=1 \
        -artifact_prefix="$work/findings/" "${extra[@]}" corpus >"$work/fuzz.log" 2>&1) || status=$?

    execs=$(cat "$work"/fuzz-*.log 2>/dev/null | sed -n 's/^stat::number_of_executed_units: *//p' |
        awk '{ n += $1 } END { print n + 0 }')
    findings=$(find "$work/findings" -type f | wc -l)
    echo "$name: $execs executions on $workers workers in $seconds s; $findings finding(s)."
    if [ "$status" -ne 0 ] || [ "$findings" -ne 0 ]; then
        keep=$root/build-fuzz/findings/$name
        mkdir -p "$keep"
        cp "$work"/findings/* "$work"/fuzz*.log "$keep"/ 2>/dev/null || true
        grep -h -E '==ormivar== broken|SUMMARY|runtime error' "$work"/fuzz-*.log | sort | uniq -c >&2 || true
        echo "Findings and logs in $keep; reproduce with: $exe FILE" >&2
        return 1
    fi
}

works=()
trap 'rm -rf "${works[@]}"' EXIT
fuzz fuzz_run fuzz/corpus fuzz/regressions
# The question file's model, from the tests' question files.
fuzz fuzz_model tests/fixtures
# The class server's write log, as a start reads it back.
fuzz fuzz_log fuzz/corpus-log
# The class server, where this build has one.
if [ -x "$root/build-fuzz/fuzz_server" ]; then
    fuzz fuzz_server fuzz/corpus-server
fi
