#!/usr/bin/env bash
# Takes the pictures in docs/ of each screen, driving the real program with the mouse under Xvfb.
# Needs imagemagick and xdotool besides what deps.sh installs.
set -euo pipefail
cd "$(dirname "$0")/.."
out=$PWD/docs
exe=$PWD/build/ormivar
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

shoot() { # file, then the clicks to make first (x,y in window coordinates)
    local name=$1 file=$2; shift 2
    cp "$file" "$work/QWST.txt"
    (cd "$work" && xvfb-run -a -s "-screen 0 1024x768x24" bash -c '
        "$0" & pid=$!; sleep 1.5
        geo=$(xdotool search --name "Ормивар" getwindowgeometry | sed -n "s/.*Position: \([0-9]*\),\([0-9]*\).*/\1 \2/p")
        set -- $geo "$@"; x0=$1; y0=$2; shift 2
        for c in "$@"; do xdotool mousemove $((x0 + ${c%,*})) $((y0 + ${c#*,})) click 1; sleep 0.15; done
        import -window root -crop 688x446+$x0+$y0 "'"$out/$name"'"
        kill $pid' "$exe" "$@")
}

next=136,424
shoot welcome.png examples/QWST.txt
shoot question.png examples/QWST.txt 344,400 270,240
results=(344,400)
for _ in $(seq 18); do results+=($next); done
shoot results.png examples/QWST.txt "${results[@]}"
shoot stopped.png tests/fixtures/cut-in-variants.txt 344,400
echo "Pictures in $out"
