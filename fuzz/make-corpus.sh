#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Remakes fuzz/corpus/ from the fixtures, the sample test and a few broken files,
# each followed by a short script of a pupil's actions (see fuzz_run.cpp).
set -euo pipefail
cd "$(dirname "$0")/.."
out=fuzz/corpus
rm -rf "$out"
mkdir -p "$out"

# Actions: box k is k-1, Next 04, Again 05, a tick 06, run out the clock 07, Exit c7.
answer='\x01\x04\x00\x02\x04\x03\x04\x04'
timeup='\x06\x00\x07\x06'
again='\x05\x01\x04\x05'
exitAndBack='\xc7\x05\x04'

seed() { # name, file, script (printf escapes)
    local size
    size=$(stat -c %s "$2")
    [ "$size" -lt 65535 ] || { echo "$2 is too large for a seed" >&2; exit 1; }
    {
        printf "\\x$(printf %02x $((size & 255)))\\x$(printf %02x $((size >> 8)))"
        cat "$2"
        printf "$3"
    } >"$out/$1"
}

for f in tests/fixtures/*.txt; do
    name=$(basename "$f" .txt)
    seed "$name" "$f" "$answer$again"
    seed "$name-timeup" "$f" "$timeup$exitAndBack"
done

sample=""
for _ in $(seq 18); do sample+='\x01\x04'; done
seed sample examples/QWST.txt "$sample$again$timeup"

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
block='#\nQWST:\nQ\nEND.\nGOTHIC:\n+\na\n-\nb\n-\nc\n-\nd\nEND.\n'
broken() { # name, file text (printf escapes)
    printf "$2" >"$tmp/$1"
    seed "broken-$1" "$tmp/$1" "$answer$timeup$again"
}
broken empty ''
broken line-feeds '\n\n\n\n'
broken bom-only '\xef\xbb\xbf'
broken lower-case "${block//END./end.}exit\n"
broken trailing-blank "${block//END./END. }EXIT \n"
broken no-qwst '#\nEND.\nGOTHIC:\n+\na\nEND.\nEXIT\n'
broken no-gothic '#\nQWST:\nQ\nEND.\n+\na\nEND.\nEXIT\n'
broken after-gothic '#\nQWST:\nQ\nEND.\nGOTHIC:\nEXIT\n'
broken text-after-exit "${block}EXIT\n${block}EXIT\n"
broken nul '#\nQWST:\nA\0B\nEND.\nGOTHIC:\n+\n\0\nEND.\nEXIT\n'
broken cr-only '#\rQWST:\rQ\rEND.\rEXIT\r'
broken stray-line "${block}stray\n${block}EXIT\n"
broken many-variants '#\nQWST:\nQ\nEND.\nGOTHIC:\n+\n1\n+\n2\n+\n3\n+\n4\n+\n5\n+\n6\nEND.\nEXIT\n'
broken seven-variants '#\nQWST:\nQ\nEND.\nGOTHIC:\n+\n1\n-\n2\n-\n3\n-\n4\n-\n5\n-\n6\n+\n7\nEND.\nEXIT\n'
# The fifth and sixth boxes ticked (0x40 with box 1 or 2), then Next.
seed six-variants-ticked tests/fixtures/six-variants-kinds.txt '\x40\x41\x00\x04\x40\x04'
# The kinds besides the ticked question, and their faults.
typed='#\nQWST:\nQ\nEND.\nОтвет: 42\nОтвет: 4,2\nEND.\n'
broken typed "${typed}${block}EXIT\n"
broken typed-empty '#\nQWST:\nQ\nEND.\nОтвет:\nEND.\nEXIT\n'
broken typed-mark '#\nQWST:\nQ\nEND.\nОтвет: 1\n+\na\nEND.\nEXIT\n'
broken typed-no-colon '#\nQWST:\nQ\nEND.\nОтвет 1\nEND.\nEXIT\n'
broken typed-exit '#\nQWST:\nQ\nEND.\nОтвет: 1\nEXIT\n'
broken picture-missing '#\nQWST:\nQ\nРисунок: graf1.png\nEND.\nGOTHIC:\n+\na\nEND.\nEXIT\n'
broken picture-self '#\nQWST:\nРисунок: QWST.txt\nEND.\nОтвет: 1\nEND.\nEXIT\n'
broken picture-out '#\nQWST:\nРисунок: ../../etc/hostname\nРисунок: /dev/zero\nEND.\nEXIT\n'
broken code '#\nQWST:\n~~~python\ndef f():\n\treturn 1\n```\nEND.\nОтвет: 1\nEND.\n'"${block}"'EXIT\n'
broken code-open '#\nQWST:\n~~~\n    x\nEND.\nGOTHIC:\n+\na\nEND.\nEXIT\n'
# One answer and a question's worth, and their faults.
broken single '#\nQWST:\nQ\nВыбор: один\nБаллы: 8\nEND.\nGOTHIC:\n-\na\n+\nb\nEND.\n'"${block}"'EXIT\n'
broken single-two-keyed '#\nQWST:\nВыбор: один\nEND.\nGOTHIC:\n+\na\n+\nb\nEND.\nEXIT\n'
broken single-typed '#\nQWST:\nВыбор: один\nEND.\nОтвет: 1\nEND.\nEXIT\n'
broken worth-bad '#\nQWST:\nБаллы: 0\nБаллы: 101\nEND.\nОтвет: 1\nEND.\nEXIT\n'
echo "$(ls "$out" | wc -l) seeds in $out"
