#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Takes the pictures in docs/ of each screen, driving the real program with the mouse under Xvfb.
# Needs imagemagick and xdotool besides what deps.sh installs.
set -euo pipefail
cd "$(dirname "$0")/.."
out=$PWD/docs
exe=$PWD/build/ormivar
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

shoot() { # picture, question file, seconds to wait, then the clicks (x,y in the window)
    # With TYPE="9|RET|10": after the clicks, types each part, RET being the Enter key.
    # Clicks come further apart than a double-click: a second Next within one is not taken.
    local name=$1 file=$2 wait=$3; shift 3
    cp "$file" "$work/QWST.txt"
    # The question file's pictures lie beside it.
    find "$(dirname "$file")" -maxdepth 1 -type f \( -name '*.png' -o -name '*.svg' -o -name '*.jpg' -o -name '*.gif' \) \
        -exec cp {} "$work/" \;
    (cd "$work" && WAIT=$wait TYPE="${TYPE:-}" xvfb-run -a -s "-screen 0 1024x768x24" bash -c '
        "$0" 2>/dev/null & pid=$!; sleep "$WAIT"
        geo=$(xdotool search --name "Ормивар" getwindowgeometry | sed -n "s/.*Position: \([0-9]*\),\([0-9]*\).*/\1 \2/p")
        set -- $geo "$@"; x0=$1; y0=$2; shift 2
        for c in "$@"; do xdotool mousemove $((x0 + ${c%,*})) $((y0 + ${c#*,})) click 1; sleep 0.6; done
        IFS="|"; for t in $TYPE; do
            if [ "$t" = RET ]; then xdotool key Return; sleep 0.7; else xdotool type --delay 80 "$t"; sleep 0.3; fi
        done; unset IFS
        w=$(xdotool search --name "Ормивар" getwindowgeometry | sed -n "s/.*Geometry: \([0-9]*\)x.*/\1/p")
        import -window root -crop ${w}x446+$x0+$y0 "'"$out/$name"'"
        kill $pid' "$exe" "$@")
}

# The welcome screen shows once the twelve-second intro is over.
next=136,424
shoot intro.png examples/QWST.txt 6
shoot welcome.png examples/QWST.txt 13
shoot question.png examples/QWST.txt 13 344,400 140,281
# Next through every question of the sample, ticking nothing.
questions=$(grep -cE $'^#\r?$' examples/QWST.txt)
results=(344,400)
for _ in $(seq "$questions"); do results+=($next); done
shoot results.png examples/QWST.txt 13 "${results[@]}"
shoot stopped.png tests/fixtures/cut-in-variants.txt 13 344,400
# The kinds besides the ticked question: a typed answer, a picture, code.
kinds=examples/guide/виды/QWST.txt
TYPE='9' shoot question-typed.png $kinds 13 344,400
TYPE='9|RET' shoot question-picture.png $kinds 13 344,400
TYPE='9|RET|10|RET' shoot question-code.png $kinds 13 344,400
# Six variants, a long one over two lines.
shoot question-six.png tests/fixtures/six-variants-long.txt 13 344,400
# The question screen at scale 2, on a lab's 1920 × 1080 monitor.
cp examples/QWST.txt "$work/QWST.txt"
(cd "$work" && xvfb-run -a -s "-screen 0 1920x1080x24" bash -c '
    "$0" --scale 2 2>/dev/null & pid=$!; sleep 13
    eval "$(xdotool search --name "Ормивар" getwindowgeometry --shell)"
    xdotool mousemove $((X + 688)) $((Y + 800)) click 1; sleep 0.8
    xdotool mousemove $((X + 280)) $((Y + 562)) click 1; sleep 0.6
    import -window root -crop ${WIDTH}x${HEIGHT}+$X+$Y "'"$out/scale-2.png"'"
    kill $pid' "$exe")
# The welcome and results screens with the contrast colours, side by side.
(cd "$work" && Q=$questions xvfb-run -a -s "-screen 0 1024x768x24" bash -c '
    "$0" --colors contrast --intro "" 2>/dev/null & pid=$!; sleep 2
    eval "$(xdotool search --name "Ормивар" getwindowgeometry --shell)"
    import -window root -crop ${WIDTH}x${HEIGHT}+$X+$Y contrast-1.png
    xdotool mousemove $((X + 344)) $((Y + 400)) click 1; sleep 0.8
    for _ in $(seq "$Q"); do xdotool mousemove $((X + 136)) $((Y + 424)) click 1; sleep 0.6; done
    import -window root -crop ${WIDTH}x${HEIGHT}+$X+$Y contrast-2.png
    kill $pid
    convert contrast-1.png contrast-2.png +append "'"$out/contrast.png"'"' "$exe")
# The full screen at scale auto on a 1920 x 1080 monitor, halved for the page.
cp examples/QWST.txt "$work/QWST.txt"
(cd "$work" && xvfb-run -a -s "-screen 0 1920x1080x24" bash -c '
    "$0" --fullscreen --scale auto --intro "" 2>/dev/null & pid=$!; sleep 2
    import -window root full.png
    kill $pid
    convert full.png -resize 50% "'"$out/fullscreen.png"'"' "$exe")
# The review: wrong ticks beside the keyed variants, and a right answer under marks.
cp tests/fixtures/review-two-questions.txt "$work/QWST.txt"
for mode in answers marks; do
    (cd "$work" && M=$mode xvfb-run -a -s "-screen 0 1024x768x24" bash -c '
        "$0" --review $M --intro "" 2>/dev/null & pid=$!; sleep 1.5
        eval "$(xdotool search --name "Ормивар" getwindowgeometry --shell)"
        c() { xdotool mousemove $((X + $1)) $((Y + $2)) click 1; sleep 0.6; }
        c 344 400
        c 112 282; c 112 362; c 136 424   # question 1: two wrong ticks
        c 112 282; c 136 424              # question 2: right
        c 140 421
        [ "$M" = marks ] && c 212 421
        import -window root -crop ${WIDTH}x${HEIGHT}+$X+$Y review-$M.png
        kill $pid' "$exe")
done
convert "$work/review-answers.png" "$work/review-marks.png" +append "$out/review-wrong.png"
echo "Pictures in $out"
