#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# A lab in miniature, as a new lab would set it up: a lab config file, a drop-box results
# folder owned by the teacher, three pupils (their own logins) taking the sample test under
# Xvfb with the keyboard, the third losing the folder mid-run; then the teacher's report.
# Needs root (it adds the users teacher, pupil1..3); installs xdotool and imagemagick, and
# for the checks of the CSV and the page libreoffice-calc, chromium and the Russian locale.
#   scripts/lab-trial.sh [OUT-DIR]      (report.txt, results.csv, report.html, pictures)
set -euo pipefail
cd "$(dirname "$0")/.."
exe=$PWD/build/ormivar
out=$(realpath -m "${1:-build/lab-trial}")
rm -rf "$out" && mkdir -p "$out"
scripts/deps.sh xdotool imagemagick libreoffice-calc chromium locales
if ! locale -a | grep -qi '^ru_RU.utf8$'; then
    grep -q '^ru_RU.UTF-8 UTF-8' /etc/locale.gen || echo 'ru_RU.UTF-8 UTF-8' >>/etc/locale.gen
    locale-gen >/dev/null
fi
lab=$(mktemp -d /tmp/ormivar-lab.XXXXXX)
trap 'rm -rf "$lab"' EXIT
chmod 755 "$lab"

for u in teacher pupil1 pupil2 pupil3; do
    id "$u" >/dev/null 2>&1 || useradd -m "$u"
    rm -rf "/home/$u/.local/share/ormivar"
done

# The share as every PC mounts it, and the lab's config file.
mkdir -p "$lab/share/results" "$lab/xdg/ormivar"
cp examples/QWST.txt "$lab/share/QWST.txt"
chown teacher "$lab/share/results"
chmod 1733 "$lab/share/results"
# Only the two paths: the trial ticks the sample's boxes in the file's order.
printf 'questions=%s\nresults=%s\n' "$lab/share/QWST.txt" "$lab/share/results" \
    >"$lab/xdg/ormivar/ormivar.conf"

# The boxes each pupil ticks, from the sample's own marks: the first pupil ticks the key,
# the second only the first right box (and one wrong box on two questions), the third the
# key on the first nine and nothing after.
mapfile -t key < <(python3 - examples/QWST.txt <<'PY'
import sys
raw = open(sys.argv[1], 'rb').read()
try:
    text = raw.decode('utf-8')
except UnicodeDecodeError:
    text = raw.decode('cp1251')
lines = [l.rstrip('\r') for l in text.split('\n')]
i = 0
while i < len(lines):
    if lines[i] == 'GOTHIC:':
        i, n, k = i + 1, 0, ''
        while lines[i] != 'END.':
            n += 1
            k += str(n) if lines[i] == '+' else ''
            i += 2
        print(k)
    i += 1
PY
)
pupil1=("${key[@]}")
pupil2=()
for i in "${!key[@]}"; do pupil2+=("${key[i]:0:1}"); done
pupil2[0]+=3 pupil2[4]+=1
pupil3=("${key[@]:0:9}")
for ((i = 9; i < ${#key[@]}; i++)); do pupil3+=(""); done

export lab exe out
xvfb-run -a -s "-screen 0 1024x768x24 -ac" bash -c '
set -euo pipefail
pupil() { # login name class answers...; with BREAK_AT, the folder goes after that question
    local login=$1 name=$2 klass=$3; shift 3
    runuser -u "$login" -- env DISPLAY="$DISPLAY" HOME="/home/$login" XDG_CONFIG_DIRS="$lab/xdg" \
        XDG_RUNTIME_DIR=/tmp "$exe" 2>/dev/null & pid=$!
    sleep 13
    geo=$(xdotool search --name "Ормивар" getwindowgeometry | sed -n "s/.*Position: \([0-9]*\),\([0-9]*\).*/\1 \2/p")
    set -- $geo "$@"; x0=$1; y0=$2; shift 2
    shot() { import -window root -crop 688x446+$x0+$y0 "$out/$1"; }
    xdotool mousemove $((x0 + 344)) $((y0 + 400)) click 1; sleep 0.5
    xdotool type --delay 60 "$name"; sleep 0.2
    xdotool key Return; xdotool type --delay 60 "$klass"; sleep 0.2
    [ "$login" = pupil1 ] && shot identify.png
    xdotool key Return; sleep 0.5
    local n=0
    for boxes in "$@"; do
        for ((i = 0; i < ${#boxes}; i++)); do xdotool key "${boxes:i:1}"; done
        # Slower than a double-click: a quicker Next is taken for a bounce.
        xdotool key Return; sleep 0.5
        n=$((n + 1))
        if [ "$n" = "${BREAK_AT:-0}" ]; then chmod 0755 "$lab/share/results"; fi
    done
    sleep 0.5
    shot "results-$login.png"
    # Exit, as the pupil leaves: the program goes once its last record is written.
    xdotool mousemove $((x0 + 564)) $((y0 + 424)) click 1
    for _ in $(seq 100); do kill -0 $pid 2>/dev/null || break; sleep 0.1; done
    kill $pid 2>/dev/null || true; wait $pid 2>/dev/null || true
}
pupil pupil1 "Иванова Мария" "10А" '"${pupil1[*]@Q}"'
pupil pupil2 "Петров Пётр" "10А" '"${pupil2[*]@Q}"'
BREAK_AT=9 pupil pupil3 "Сидоров Иван" "10Б" '"${pupil3[*]@Q}"'
find "/home/pupil3/.local/share/ormivar/waiting" -name "*.json" >"$out/waiting-before.txt"
# The folder is back; pupil 3 starts the program again and it hands the record over.
chmod 1733 "$lab/share/results"
runuser -u pupil3 -- env DISPLAY="$DISPLAY" HOME=/home/pupil3 XDG_CONFIG_DIRS="$lab/xdg" \
    XDG_RUNTIME_DIR=/tmp "$exe" 2>/dev/null & pid=$!
sleep 4; kill $pid; wait $pid 2>/dev/null || true
find "/home/pupil3/.local/share/ormivar/waiting" -name "*.json" >"$out/waiting-after.txt"
'
chmod 777 "$out"
runuser -u teacher -- "$exe" --report "$lab/share/results" --csv "$out/results.csv" \
    --html "$out/report.html" >"$out/report.txt" 2>"$out/warnings.txt"
cat "$out/report.txt"
echo "waiting before: $(wc -l <"$out/waiting-before.txt"), after: $(wc -l <"$out/waiting-after.txt")"

# What a teacher's tools make of it: Calc in a Russian locale (the import dialog picks
# UTF-8 from the byte-order mark; headless it has to be told) and Chromium.
if command -v soffice >/dev/null; then
    HOME=$lab LANG=ru_RU.UTF-8 LC_ALL=ru_RU.UTF-8 soffice --headless --infilter="CSV:44,34,76,1" \
        --convert-to "html:HTML (StarCalc)" --outdir "$out/calc" "$out/results.csv" >/dev/null 2>&1
    echo "Calc: $(grep -c '<tr' "$out/calc/results.html") rows, $(grep -o 'sdnum="1049;0;YYYY-MM-DD' "$out/calc/results.html" | wc -l) dates read as dates"
fi
if command -v chromium >/dev/null; then
    chromium --headless --no-sandbox --disable-gpu --window-size=1000,1500 \
        --screenshot="$out/report.png" "file://$out/report.html" >/dev/null 2>&1
    echo "page: $out/report.png"
fi
