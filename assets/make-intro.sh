#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Regenerates Trevisk.wmv, the intro clip shown at program start.
#   assets/make-intro.sh          Trevisk.wmv (WMV2/WMA2), the clip both builds ship
#   assets/make-intro.sh --mp4    also Trevisk.mp4 (H.264/AAC, Media Foundation's own
#                                 format), from the same drawing, to try where WMV fails
# Everything is drawn by ffmpeg so the clip can be rebuilt on any Debian box
# without keeping source footage around.
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
mp4=false
[[ "${1:-}" == --mp4 ]] && mp4=true

# Andika has clean Cyrillic and reads well at small sizes.
font="/usr/share/fonts/truetype/andika/Andika-Bold.ttf"
if [[ ! -f "$font" ]]; then
    echo "Font not found: $font" >&2
    echo "Install it with: sudo apt-get install fonts-sil-andika" >&2
    exit 1
fi

if ! command -v ffmpeg >/dev/null 2>&1; then
    echo "ffmpeg not found; install it with: sudo apt-get install ffmpeg" >&2
    exit 1
fi

W=640
H=507
DUR=12
FPS=25

# Clamped 0..1 ramp from $1 lasting $2 seconds; $3 is the time variable
# (drawtext calls it t, geq calls it T).
ramp() { echo "min(1\,max(0\,(${3:-t}-$1)/$2))"; }

title_a="$(ramp 0.3 1.2)"
# Ease-out growth so the title settles instead of stopping abruptly.
title_size="44+28*(1-pow(1-$(ramp 0.3 2.4)\,2))"
sub_a="$(ramp 3.0 1.0)"
grade_a="$(ramp 5.0 1.0)"

vf="
[0:v]
drawbox=x=0:y=ih-40:w=iw:h=40:color=0xDCDCDC:t=fill,
drawtext=fontfile=$font:text=Trevisk:fontsize=24:fontcolor=0x202020:x=(w-text_w)/2:y=h-20-text_h/2,
drawtext=fontfile=$font:text=Ормивар:fontsize='$title_size':fontcolor=0xF4F1E8:alpha='$title_a':x=(w-text_w)/2:y=185-text_h/2,
drawtext=fontfile=$font:text='Проверка знаний по информатике':fontsize=26:fontcolor=0xC9D6E3:alpha='$sub_a':x=(w-text_w)/2:y=262,
drawtext=fontfile=$font:text='10–11 класс':fontsize=20:fontcolor=0x8C9BAA:alpha='$grade_a':x=(w-text_w)/2:y=305
[txt];
[1:v]
format=rgba,
geq=r=127:g=167:b=208:a='255*lt(abs(X-W/2)\,W/2*$(ramp 2.2 1.0 T))'
[line];
[txt][line]overlay=x=(W-w)/2:y=244:format=auto
[drawn];
[drawn]split[a][b];
[a]fade=t=out:st=$((DUR - 1)):d=1,format=yuv420p[wmv];
[b]pad=iw:ih+1:0:0:color=0xDCDCDC,fade=t=out:st=$((DUR - 1)):d=1,format=yuv420p[mp4]
"

# A soft open fifth (A3, E4, A4), kept quiet so it never startles anyone.
tone="0.035*(sin(2*PI*220*t)+0.6*sin(2*PI*329.63*t)+0.4*sin(2*PI*440*t))"
af="afade=t=in:st=0:d=2,afade=t=out:st=$((DUR - 2)):d=2"

# The canvas starts as RGB: a yuv420p lavfi source gets its odd height (507)
# rounded down to 506, and the player expects exactly 640x507. H.264 in 4:2:0 (all that
# Media Foundation decodes) has no odd heights: the MP4 is 640x508, the strip one row
# taller, and the player scales it into the 640x507 picture as it does any clip.
# Bitexact flags, stripped metadata and one encoding thread keep rebuilds byte-identical,
# so the binary asset only changes in git when the picture does.
outputs=("$here/Trevisk.wmv")
wmv=(-map "[wmv]" -map "[wmva]"
    -c:v wmv2 -b:v 140k -g 50
    -c:a wmav2 -b:a 32k -ac 1
    -fflags +bitexact -flags:v +bitexact -flags:a +bitexact
    -map_metadata -1
    "$here/Trevisk.wmv")
mp4_out=()
if $mp4; then
    outputs+=("$here/Trevisk.mp4")
    mp4_out=(-map "[mp4]" -map "[mp4a]"
        -c:v libx264 -profile:v main -preset slow -crf 24 -g 50 -threads 1
        -c:a aac -b:a 32k -ac 1
        -fflags +bitexact -flags:v +bitexact -flags:a +bitexact
        -map_metadata -1 -movflags +faststart
        "$here/Trevisk.mp4")
else
    vf="$vf;[mp4]nullsink;[mp4a]anullsink"
fi
ffmpeg -hide_banner -loglevel error -y \
    -f lavfi -i "color=c=black:s=${W}x${H}:d=${DUR}:r=${FPS},format=rgb24" \
    -f lavfi -i "color=c=black:s=240x2:d=${DUR}:r=${FPS}" \
    -f lavfi -i "aevalsrc=${tone}:s=22050:d=${DUR}" \
    -filter_complex "$vf;[2:a]$af,asplit[wmva][mp4a]" \
    "${wmv[@]}" "${mp4_out[@]}"

for out in "${outputs[@]}"; do
    echo "Wrote $out ($(stat -c %s "$out") bytes)"
done
