#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Tests the Windows build under Wine: the QtTest suites offscreen; the real program
# under Xvfb, driven with the mouse, with screenshots in BUILD/shots; the installer
# installed and removed silently. Run by scripts/windows.sh after a build.
set -euo pipefail
cd "$(dirname "$0")/.."
# Debian keeps wine64 and wineserver out of PATH unless the "wine" package is installed.
export PATH=/usr/lib/wine:$PATH
repo=$PWD
build=${1:-build-windows}
scripts/deps.sh xvfb xauth xdotool imagemagick
shots=$repo/$build/shots
rm -rf "$shots"
mkdir -p "$shots"

# A Wine of its own, quiet, without the .NET and HTML installers it would offer.
export WINEPREFIX=${ORMIVAR_WINEPREFIX:-$repo/$build/wine}
export WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
export WINEARCH=win64
[ -d "$WINEPREFIX/drive_c" ] || wine64 wineboot -i >/dev/null 2>&1
wineserver -w

fail() { echo "windows test: $*" >&2; exit 1; }
# A step that fails without its own message still says which it was.
trap 'echo "windows test: failed (status $?) at line $LINENO: $BASH_COMMAND" >&2' ERR

# Wine keeps QT_* variables of the host from Windows programs: the platform goes
# through the prefix's own environment, for the suites only.
offscreen() { wine64 reg "$1" 'HKCU\Environment' /v QT_QPA_PLATFORM "${@:2}" /f >/dev/null 2>&1 || true; }
echo "windows test: the suites under wine64 (offscreen)"
offscreen add /d offscreen
wineserver -w
status=0
ctest --test-dir "$build" --parallel "$(nproc)" --timeout 600 || status=$?
offscreen delete
wineserver -w
if [ $status -ne 0 ]; then
    grep -h -B1 -A4 '^FAIL' "$build"/tests/tst_*.txt >&2 || true
    fail "suites failed under Wine"
fi
grep -h '^SKIP' "$build"/tests/tst_*.txt | sort | uniq -c | sed 's/^/windows test: /' || true

# The portable folder as unpacked, without a display: what the folder lacks (a Qt
# plugin, a DLL) shows here, where the build tree has it all.
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
unzip -q "$build"/ormivar-*-windows-x64.zip -d "$work"
dir=$work/Ormivar
cmp -s "$dir/LICENSE.txt" LICENSE || fail "the folder's LICENSE.txt is not the tree's LICENSE"
# Without Qt's TLS plugin HTTPS fails, and every class server would be "not answering".
[ -f "$dir/tls/qschannelbackend.dll" ] || fail "the folder lacks tls\\qschannelbackend.dll"
for f in tls/qopensslbackend.dll libcrypto-3-x64.dll libssl-3-x64.dll server.cmd; do
    [ -f "$dir/$f" ] || fail "the folder lacks $f"
done
check=$(cd "$dir" && DISPLAY='' timeout 120 wine64 ./ormivar.exe --check QWST.txt 2>&1 | tr -d '\r') ||
    { echo "$check"; fail "--check from the portable folder failed"; }
echo "windows test: the portable folder's --check: $(tail -n1 <<<"$check")"
# ormivar.com in a console (Wine gives it one on a terminal): the words arrive as
# text, whatever the console's code page; cmd finds it for "ormivar" and gets its status.
console=$(cd "$dir" && DISPLAY='' script -qec 'timeout 120 wine64 ormivar.com --check QWST.txt' /dev/null |
    sed 's/\x1b\[[0-9;?]*[a-zA-Z]//g' | tr -d '\r') || true
grep -q '^Тест проходится до конца\.$' <<<"$console" ||
    { echo "$console" | tail -n3; fail "ormivar.com's report is garbled in a console"; }
status=$(cd "$dir" && DISPLAY='' timeout 120 wine64 cmd /c 'ormivar --check nothing.txt >nul & echo %ERRORLEVEL%' |
    tr -d '\r' | tail -n1) || true
[ "$status" = 1 ] || fail "cmd got status '$status' from ormivar --check of a missing file, not 1"
echo "windows test: ormivar.com in a console: the report reads right, and cmd gets its status"
# Qt's own catalogue is in the folder beside the program's; the language is Wine's
# (from LANG): --help in Russian, or in English.
cmp -s "$dir/translations/qtbase_ru.qm" /usr/share/qt6/translations/qtbase_ru.qm ||
    fail "the folder lacks Debian's qtbase_ru.qm"
help=$(cd "$dir" && DISPLAY='' LANG=ru_RU.UTF-8 timeout 120 wine64 ormivar.com --help | tr -d '\r') || true
grep -q '^Использование: ormivar' <<<"$help" && grep -q '^Параметры:' <<<"$help" ||
    { echo "$help" | head -n3; fail "no Russian --help with LANG=ru_RU.UTF-8"; }
help=$(cd "$dir" && DISPLAY='' LANG=C.UTF-8 timeout 120 wine64 ormivar.com --help | tr -d '\r') || true
grep -q '^Usage: ormivar' <<<"$help" || { echo "$help" | head -n3; fail "no English --help with LANG=C.UTF-8"; }
echo "windows test: --help in Russian with LANG=ru_RU.UTF-8, in English with LANG=C.UTF-8"

# The sample with only the second variant of every question ticked: the points it gives.
read -r questions expected maximum < <(python3 - "$dir/QWST.txt" <<'EOF'
import runpy, sys
read = runpy.run_path("examples/answer-key.py", run_name="key")["read_questions"]
questions = read(sys.argv[1])
points = sum((i == 1) == right for q in questions for i, (right, _) in enumerate(q["variants"]))
print(len(questions), points, 4 * len(questions))
EOF
)

# ---- The pupil's side against the class server ----------------------------------------
# The server is the Linux build's, on this PC; the pupil's window under Wine (tst_classrun,
# offscreen) sits the sample against it over loopback: the grade it shows is the server's,
# the record is in the server's folder.
linux=${ORMIVAR_LINUX_BUILD:-build}
# On every address, as the server listens: a port only loopback has free would not do.
free_port() { python3 -c 'import socket; s = socket.socket(); s.bind(("", 0)); print(s.getsockname()[1])'; }
# The sample's record of a pupil in a results folder, as the key gives for the second boxes.
check_record() { # results-folder name
    python3 - "$1" "$2" "$expected" "$maximum" <<'EOF' || fail "the server's record of $2 is not the sample's run"
import glob, json, sys
folder, name, expected, maximum = sys.argv[1], sys.argv[2], int(sys.argv[3]), int(sys.argv[4])
mine = [r for r in (json.load(open(f, encoding="utf-8")) for f in glob.glob(folder + "/**/*.json", recursive=True))
        if r["pupil"]["name"] == name]
if len(mine) != 1:
    sys.exit(f"{len(mine)} records of {name}")
r = mine[0]
got = (r["points"], r["maximum"], r["ended_by"], len(r["answers"]))
print("windows test: the server's record:", r["pupil"]["name"], r["pupil"]["class"], *got, "grade", r["grade"])
sys.exit(got != (expected, maximum, "finished", maximum // 4))
EOF
}
if [ ! -x "$linux/ormivar" ]; then
    echo "windows test: no class server run: no Linux build in $linux/" \
        "(BUILD_DIR=$linux scripts/build.sh -DBUILD_TESTING=ON makes one; ORMIVAR_LINUX_BUILD names another)"
else
    class=$(mktemp -d)
    # Its own certificate, lesson and settings: nothing of this user's, none of theirs left.
    mkdir -p "$class/results" "$class/data" "$class/config"
    port=$(free_port)
    XDG_DATA_HOME=$class/data XDG_CONFIG_HOME=$class/config XDG_CONFIG_DIRS=$class/config \
        timeout 300 "$linux/ormivar" --serve "$dir/QWST.txt" \
        --results "$class/results" --port "$port" >"$class/out" 2>"$class/err" &
    server=$!
    for _ in $(seq 100); do
        grep -q '^Код урока: ' "$class/out" 2>/dev/null && break
        kill -0 "$server" 2>/dev/null || break
        sleep 0.1
    done
    pin=$(sed -n 's/^Отпечаток сертификата: //p' "$class/out")
    code=$(sed -n 's/^Код урока: //p' "$class/out")
    if [ -z "$code" ] && grep -q 'без сервера класса' "$class/err"; then
        kill "$server" 2>/dev/null || true
        echo "windows test: no class server run: $linux/ormivar is built without it"
    else
        [ -n "$pin" ] && [ -n "$code" ] ||
            { kill "$server" 2>/dev/null || true; fail "the class server did not start: $(cat "$class/err")"; }
        status=0
        start=$(date +%s%N)
        (cd "$build" && ORMIVAR_CLASS_SERVER=https://127.0.0.1:$port ORMIVAR_CLASS_PIN=$pin \
            ORMIVAR_CLASS_CODE=$code ORMIVAR_CLASS_RESULTS="Z:$class/results" \
            timeout 180 wine64 tst_classrun.exe -o "Z:$class/classrun.txt,txt" >/dev/null 2>&1) || status=$?
        took=$((($(date +%s%N) - start) / 1000000))
        kill "$server" 2>/dev/null || true
        wait "$server" 2>/dev/null || true
        if [ $status != 0 ] || ! grep -q '^PASS   : TestClassRun::wholeRun()' "$class/classrun.txt"; then
            cat "$class/classrun.txt" "$class/err" >&2 || true
            fail "the run against the class server failed (status $status)"
        fi
        record=$(find "$class/results" -name '*.json' | head -n1)
        [ -n "$record" ] || fail "no record in the server's results folder"
        python3 - "$record" "$expected" "$maximum" <<'EOF' || fail "the server's record is not the sample's run"
import json, sys
r = json.load(open(sys.argv[1], encoding="utf-8"))
got = (r["points"], r["maximum"], r["ended_by"], len(r["answers"]))
want = (int(sys.argv[2]), int(sys.argv[3]), "finished", int(sys.argv[3]) // 4)
print("windows test: the server's record:", r["pupil"]["name"], r["pupil"]["class"], *got, "grade", r["grade"])
sys.exit(got != want)
EOF
        echo "windows test: the pupil's side under Wine against the Linux class server on loopback:" \
            "$(sed -n 's/^QINFO  : TestClassRun::wholeRun() //p' "$class/classrun.txt" | tr -d '\r'), ${took} ms"
    fi
    rm -rf "$class"
fi

# ---- The class server on Windows -------------------------------------------------------
# ormivar.com --serve under Wine, on loopback, serves a whole run of the Linux pupil's program
# and one of the Windows pupil's (under Wine too): the grade on each screen is the record in
# the Windows server's results folder, and a wrong pin gets nothing. A second server on the
# same folder is refused; a killed server started again has the same lesson.
wclass=$(mktemp -d)
mkdir -p "$wclass/results"
wresults="Z:${wclass//\//\\}\\results"
local_data=$(wine64 cmd /c 'echo %LOCALAPPDATA%' 2>/dev/null | tr -d '\r')
local_data=$(realpath -m "$(wine64 winepath -u "$local_data" 2>/dev/null | tr -d '\r')")/ormivar
before=$(ls "$local_data/lessons" 2>/dev/null || true)
start_server() { # name of its output, port (0: any free one, which it prints)
    (cd "$dir" && DISPLAY='' exec wine64 ormivar.com --serve QWST.txt --results "$wresults" \
        --port "$2" >"$wclass/$1.out" 2>"$wclass/$1.err") &
    wserver=$!
    for _ in $(seq 600); do
        grep -q '^Код урока: ' "$wclass/$1.out" 2>/dev/null && break
        kill -0 "$wserver" 2>/dev/null || break
        sleep 0.1
    done
    wpin=$(tr -d '\r' <"$wclass/$1.out" | sed -n 's/^Отпечаток сертификата: //p')
    wcode=$(tr -d '\r' <"$wclass/$1.out" | sed -n 's/^Код урока: //p')
    port=$(tr -d '\r' <"$wclass/$1.out" | sed -n 's/^Адрес для учеников: .*:\([0-9]*\)$/\1/p')
    [ -n "$wpin" ] && [ -n "$wcode" ] ||
        { kill "$wserver" 2>/dev/null || true; fail "ormivar.com --serve did not start: $(cat "$wclass/$1.out" "$wclass/$1.err")"; }
}
# Killed outright, as a crash or the power going would leave it.
stop_server() {
    kill -KILL "$wserver" 2>/dev/null || true
    wait "$wserver" 2>/dev/null || true
}
start_server first 0
echo "windows test: ormivar.com --serve under Wine: $(tr -d '\r' <"$wclass/first.out" | grep -c .) lines, code $wcode"
# The lesson's files are the user's, in the local application data.
lesson=$(comm -13 <(echo "$before") <(ls "$local_data/lessons" 2>/dev/null) | grep -v '\.lock$' | head -n1)
[ -n "$lesson" ] && [ -f "$local_data/lessons/$lesson/lesson.json" ] ||
    { stop_server; fail "no lesson in $local_data/lessons"; }
# The folder lock: a second server on the same results folder is refused.
second=0
(cd "$dir" && DISPLAY='' timeout 120 wine64 ormivar.com --serve QWST.txt --results "$wresults" \
    --port 0 >"$wclass/second.out" 2>"$wclass/second.err") || second=$?
grep -q 'уже запущен сервер класса' "$wclass/second.err" && [ $second = 1 ] ||
    { stop_server; fail "a second server on the same folder was not refused (status $second): $(cat "$wclass/second.err")"; }
echo "windows test: a second server on the same folder refused"
pupil_run() { # what, the command
    local what=$1 status=0
    shift
    "$@" >/dev/null 2>&1 || status=$?
    if [ $status != 0 ] || ! grep -q '^PASS   : TestClassRun::wholeRun()' "$wclass/$what.txt" ||
        ! grep -q '^PASS   : TestClassRun::wrongPin()' "$wclass/$what.txt"; then
        cat "$wclass/$what.txt" >&2 || true
        tr -d '\r' <"$wclass/first.err" >&2 || true
        stop_server
        fail "the $what pupil's run against the Windows server failed (status $status)"
    fi
    echo "windows test: the $what pupil against the Windows server:" \
        "$(sed -n 's/^QINFO  : TestClassRun::wholeRun() //p' "$wclass/$what.txt" | tr -d '\r'), a wrong pin refused"
}
if [ -x "$linux/tst_classrun" ]; then
    pupil_run linux env QT_QPA_PLATFORM=offscreen ORMIVAR_CLASS_SERVER="https://127.0.0.1:$port" \
        ORMIVAR_CLASS_PIN="$wpin" ORMIVAR_CLASS_CODE="$wcode" ORMIVAR_CLASS_RESULTS="$wclass/results" \
        ORMIVAR_CLASS_NAME="Иванов Пётр" timeout 180 "$linux/tst_classrun" -o "$wclass/linux.txt,txt"
    check_record "$wclass/results" "Иванов Пётр"
else
    echo "windows test: no Linux pupil's run: no $linux/tst_classrun (BUILD_DIR=$linux scripts/build.sh -DBUILD_TESTING=ON)"
fi
# Killed, and started again: the same certificate, the same lesson code.
first_pin=$wpin first_code=$wcode
stop_server
start_server again "$port"
[ "$wpin" = "$first_pin" ] && [ "$wcode" = "$first_code" ] ||
    { stop_server; fail "after a kill the server has pin $wpin and code $wcode, not $first_pin and $first_code"; }
echo "windows test: killed and started again, the same lesson (code $wcode)"
pupil_run windows env -C "$build" ORMIVAR_CLASS_SERVER="https://127.0.0.1:$port" ORMIVAR_CLASS_PIN="$wpin" \
    ORMIVAR_CLASS_CODE="$wcode" ORMIVAR_CLASS_RESULTS="$wresults" \
    timeout 180 wine64 tst_classrun.exe -o "Z:$wclass/windows.txt,txt"
# Ctrl+C (Wine makes SIGINT the console's Ctrl+C) ends the lesson, as on Linux.
stopped=0
kill -INT "$wserver"
wait "$wserver" || stopped=$?
tr -d '\r' <"$wclass/again.out" | grep -q '^Урок закончен\. Незаконченных попыток записано: 0$' && [ $stopped = 0 ] ||
    fail "Ctrl+C did not end the lesson (status $stopped): $(tr -d '\r' <"$wclass/again.out" | tail -n2)"
echo "windows test: Ctrl+C ends the lesson: $(tr -d '\r' <"$wclass/again.out" | tail -n1)"
check_record "$wclass/results" "Сидорова Мария"
[ ! -x "$linux/tst_classrun" ] || check_record "$wclass/results" "Иванов Пётр"
rm -rf "$wclass" "${local_data:?}/lessons/$lesson" "$local_data/lessons/$lesson.lock"

if [ "${2:-}" = --suites-only ]; then
    echo "windows test: the suites pass under Wine"
    exit 0
fi

# ---- The real program under Xvfb ----------------------------------------------------
display=:$((90 + RANDOM % 100))
Xvfb "$display" -screen 0 1024x768x24 -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
cleanup() {
    kill "$xvfb" 2>/dev/null || true
    wineserver -k 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT
export DISPLAY=$display
sleep 1

geometry() { xdotool search --name '^Ормивар$' getwindowgeometry 2>/dev/null | head -n3; }
origin() { geometry | sed -n 's/.*Position: \([0-9]*\),\([0-9]*\).*/\1 \2/p'; }
width() { geometry | sed -n 's/.*Geometry: \([0-9]*\)x.*/\1/p'; }
click() { # x,y in the window
    local o
    read -r -a o <<<"$(origin)"
    xdotool mousemove $((o[0] + ${1%,*})) $((o[1] + ${1#*,})) click 1
    sleep 0.3
}
shot() { # name: the window as it stands
    local o w
    read -r -a o <<<"$(origin)"
    w=$(width)
    import -window root -crop "${w}x446+${o[0]}+${o[1]}" +repage "$shots/$1"
}

# From here on the portable folder unpacked above, as a teacher unpacks it.

stop_program() {
    kill "$program" 2>/dev/null || true
    wineserver -k 2>/dev/null || true
    wait "$program" 2>/dev/null || true
}
# The run's window once it is 688 wide, that is once the intro is over.
wait_run_window() {
    for _ in $(seq 150); do
        [ "$(width)" = 688 ] && return 0
        sleep 0.2
    done
    return 1
}
# With the mouse: the second variant and Next on every question; the pause keeps
# Next past the double-click interval after the question appeared.
answer_all() {
    for _ in $(seq "$questions"); do
        click 140,281
        sleep 0.3
        click 136,424
    done
    sleep 0.5
}

echo "windows test: the program from the portable folder"
start=$(date +%s%N)
(cd "$dir" && exec wine64 ormivar.exe >"$work/run.log" 2>&1) &
program=$!
# Either the window (the clip opened) or the start-up box (it did not).
for _ in $(seq 150); do
    xdotool search --name '^(Ормивар|Application Error.*)$' >/dev/null 2>&1 && break
    sleep 0.2
done
shown=$(date +%s%N)
sleep 1
no_intro=()
if xdotool search --name '^Application Error' >/dev/null 2>&1; then
    # Wine's Media Foundation cannot play the WMV: the program stops as it does for any
    # clip it cannot open; measured, pictured, and confirmed with OK.
    import -window root "$shots/intro-box.png"
    # OK, at the box's lower right (no window manager here to give it the keyboard).
    box=$(xdotool search --name '^Application Error' | head -n1)
    eval "$(xdotool getwindowgeometry --shell "$box")"
    xdotool mousemove $((X + WIDTH - 52)) $((Y + HEIGHT - 23)) click 1
    for _ in $(seq 50); do
        kill -0 "$program" 2>/dev/null || break
        sleep 0.2
    done
    kill -0 "$program" 2>/dev/null && { kill "$program"; fail "the box did not close on OK"; }
    code=0
    wait "$program" || code=$?
    echo "windows test: no intro under Wine: the box after $(((shown - start) / 1000000)) ms," \
        "exit status $code: $(grep -v 'fixme\|ALSA\|^X conn' "$work/run.log" | tr -d '\r' | tr '\n' ' ')"
    [ "$code" = 1 ] || fail "exit status $code after the start-up box, not 1"
    wineserver -k 2>/dev/null || true
    # The rest as a teacher would run it where the clip cannot play: without it.
    no_intro=(--intro "")
    echo "windows test: the screens with --intro \"\""
    start=$(date +%s%N)
    (cd "$dir" && exec wine64 ormivar.exe "${no_intro[@]}" >"$work/run.log" 2>&1) &
    program=$!
else
    sleep 3
    shot intro.png
fi
wait_run_window || fail "no 688-wide window"
echo "windows test: welcome screen after $((($(date +%s%N) - start) / 1000000)) ms"
sleep 1
shot welcome.png
click 344,400
shot question.png
answer_all
shot results.png
stop_program

# Again from a folder with Cyrillic letters, the file named on the command line, the
# results kept in a folder with Cyrillic letters: the record says what the screen said.
echo "windows test: a whole run with results kept, Cyrillic paths"
lesson="$work/Тесты 10А"
results=$work/Результаты
mkdir -p "$lesson" "$results"
cp "$dir/QWST.txt" "$lesson/урок.txt"
(cd "$lesson" && exec wine64 "$dir/ormivar.exe" "${no_intro[@]}" --results "Z:${results//\//\\}" \
    урок.txt >"$work/results.log" 2>&1) &
program=$!
wait_run_window || fail "no window for the run with results"
sleep 1
click 344,400
# Latin letters: xdotool's way of typing others does not reach Wine's keyboard.
xdotool type --delay 60 'Ivanova Anna'
xdotool key Return
xdotool type --delay 60 '10A'
xdotool key Return
sleep 0.5
shot identified-question.png
answer_all
shot identified-results.png
stop_program
record=$(find "$results" -name '*.json' | head -n1)
[ -n "$record" ] || fail "no record in $results: $(tr -d '\r' <"$work/results.log")"
python3 - "$record" "$expected" "$maximum" <<'EOF' || fail "the record does not match the run"
import json, sys
r = json.load(open(sys.argv[1], encoding="utf-8"))
expected, maximum = int(sys.argv[2]), int(sys.argv[3])
percent = 100 * expected / maximum
grade = 5 if percent > 90 else 4 if percent > 70 else 3 if percent > 50 else 2
got = (r["pupil"]["name"], r["pupil"]["class"], r["points"], r["maximum"], r["grade"], r["ended_by"])
want = ("Ivanova Anna", "10A", expected, maximum, grade, "finished")
print("windows test: the record:", *got)
sys.exit(got != want)
EOF

echo "windows test: the missing-file box"
mkdir -p "$work/empty"
(cd "$work/empty" && exec wine64 "$dir/ormivar.exe" "${no_intro[@]}" >"$work/missing.log" 2>&1) &
program=$!
wait_run_window || fail "no window without a question file"
sleep 1
click 344,400
sleep 1
# The box has the program's name for its title, as the window has.
[ "$(xdotool search --name '^Ормивар$' | wc -l)" -ge 2 ] || fail "no box for the missing file"
import -window root "$shots/missing-file.png"
stop_program

# ---- The installer, silently -------------------------------------------------------
echo "windows test: the installer, silently"
installer=$(ls "$repo/$build"/ormivar-*-win64.exe)
programs=$WINEPREFIX/drive_c/Program\ Files/Ormivar
menu=$WINEPREFIX/drive_c/ProgramData/Microsoft/Windows/Start\ Menu/Programs/Ормивар
# Wine's netsh takes a firewall rule and does nothing with it: what the installer and the
# uninstaller ask of it is read from Wine's trace of the processes they start.
rule=$(python3 -c 'print("".join(c if ord(c) < 128 else "\\%04x" % ord(c) for c in "Ормивар: сервер класса"))')
netsh_ran() { # trace, what
    grep -aqF "cmdline L\"netsh advfirewall firewall $2\"" "$1"
}
WINEDEBUG=+process wine64 "$installer" /S 2>"$work/install.trace"
wineserver -w
netsh_ran "$work/install.trace" "add rule name=\\\"$rule\\\" dir=in action=allow protocol=TCP localport=8443 profile=private" ||
    fail "the installer added no firewall rule for the class server's port"
[ -f "$programs/ormivar.exe" ] || fail "not installed in $programs"
cmp -s "$programs/LICENSE.txt" LICENSE || fail "the installed LICENSE.txt is not the tree's LICENSE"
[ -f "$programs/tls/qschannelbackend.dll" ] || fail "not installed: tls\\qschannelbackend.dll"
[ -f "$menu/Ормивар.lnk" ] || fail "no Start-menu entry in $menu"
# The class server's entry and what it starts; OpenSSL's DLLs and TLS plugin for it.
[ -f "$menu/Ормивар — сервер класса.lnk" ] || fail "no class server's entry in $menu"
for f in server.cmd libcrypto-3-x64.dll libssl-3-x64.dll tls/qopensslbackend.dll; do
    [ -f "$programs/$f" ] || fail "not installed: $f"
done
wine64 reg query 'HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\Ormivar' >/dev/null 2>&1 ||
    fail "no uninstall entry"
# Works where it was installed: the sample goes through to the results.
# Under Wine 8 the check has been seen to hang: bounded, so that it fails rather than waits.
check=$(cd "$programs" && timeout 120 wine64 ./ormivar.exe --check QWST.txt 2>/dev/null | tr -d '\r') ||
    { echo "$check"; fail "the installed program's --check failed"; }
echo "windows test: installed program: $(tail -n1 <<<"$check")"
(cd "$programs" && WINEDEBUG=+process wine64 Uninstall.exe /S 2>"$work/uninstall.trace")
# The uninstaller runs on from a copy of itself.
for _ in $(seq 50); do
    wineserver -w
    [ -e "$programs" ] || break
    sleep 0.2
done
[ ! -e "$programs" ] || { find "$programs"; fail "left behind in $programs"; }
[ ! -e "$menu" ] || { find "$menu"; fail "left the Start-menu folder"; }
netsh_ran "$work/uninstall.trace" "delete rule name=\\\"$rule\\\"" ||
    fail "the uninstaller left the class server's firewall rule"
! wine64 reg query 'HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\Ormivar' >/dev/null 2>&1 ||
    fail "left the uninstall entry"
echo "windows test: installed and removed, nothing left; screenshots in $shots"
