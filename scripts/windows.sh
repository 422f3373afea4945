#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Cross-builds Ормивар for 64-bit Windows: Qt once into a cache outside the tree, then
# ormivar.exe, its tests, a portable zip and an NSIS installer in build-windows/.
#   scripts/windows.sh            everything
#   scripts/windows.sh --qt-only  only the cached Qt (the long part)
#   scripts/windows.sh --if-cached  everything if the cached Qt is there, else one line and status 0
set -euo pipefail
cd "$(dirname "$0")/.."
# Debian keeps wine64 and wineserver out of PATH unless the "wine" package is installed.
export PATH=/usr/lib/wine:$PATH
repo=$PWD
mode=${1:-all}

cache=${ORMIVAR_WINDOWS_CACHE:-$HOME/.cache/ormivar-windows}
qtver=6.4.2
qt=$cache/qt-$qtver-mingw64
build=${BUILD_DIR:-build-windows}
# Fewer jobs where the machine is shared: ORMIVAR_WINDOWS_JOBS.
jobs=${ORMIVAR_WINDOWS_JOBS:-$(nproc)}
# Qt's own toolchain file names the one it was built with: that copy lives in the cache.
toolchain=$cache/mingw-w64-x86_64.cmake

# OpenSSL for Windows, from Debian's own source package: the server's certificate and
# Qt's OpenSSL TLS backend.
ossl=$cache/openssl-mingw64
# What the cached Qt must hold. A cache of an earlier list (the first .complete had no
# "parts:" line: Qt Base without OpenSSL, Shader Tools, Multimedia) is extended, never used
# as it stands.
qt_parts="qtbase+openssl qtshadertools qtmultimedia qthttpserver"

qt_complete() {
    [ -f "$ossl/.complete" ] && [ -f "$qt/.complete" ] &&
        [ "$(head -n1 "$qt/.complete")" = "parts: $qt_parts" ]
}

if [ "$mode" = --if-cached ] && [ ! -f "$qt/.complete" ]; then
    echo "Windows build skipped: no Qt for Windows in $qt; make it once with scripts/windows.sh --qt-only"
    exit 0
fi

scripts/deps.sh g++-mingw-w64-x86-64-posix mingw-w64-tools wine64 nsis zip dpkg-dev \
    qt6-shadertools-dev qt6-shader-baker


# Source packages come from the mirror apt already uses, once a deb-src entry names it.
add_deb_src() { scripts/deb-src.sh qt6-base; }

fetch_source() { # package directory-glob
    local dir
    # shellcheck disable=SC2086 # $2 is a glob
    dir=$(ls -d "$cache"/src/$2/ 2>/dev/null | head -n1 || true)
    if [ -z "$dir" ]; then
        (cd "$cache/src" && apt-get source -q "$1" >"$cache/log/source-$1.log" 2>&1) ||
            { tail -5 "$cache/log/source-$1.log"; exit 1; }
        # shellcheck disable=SC2086
        dir=$(ls -d "$cache"/src/$2/ | head -n1)
    fi
    echo "${dir%/}"
}

qt_module() { # name source-dir extra-cmake-args...
    local name=$1 src=$2
    shift 2
    local b=$cache/build/$name
    local part=${PART:-$name}
    if [ "$(cat "$qt/.part-$name" 2>/dev/null)" = "$part" ]; then
        echo "windows: cached Qt $name ($part)"
        return
    fi
    echo "windows: building Qt $name ($jobs jobs), log in $cache/log/$name.log"
    # A build folder left by an interrupted run goes on where it stopped.
    local configure=(cmake)
    [ "$name" = qtbase ] || configure=("$qt/bin/qt-cmake")
    { "${configure[@]}" -S "$src" -B "$b" -G Ninja "$@" &&
        cmake --build "$b" --parallel "$jobs" &&
        cmake --install "$b"; } >"$cache/log/$name.log" 2>&1 ||
        { grep -m5 -A3 'FAILED\|error:' "$cache/log/$name.log"; tail -20 "$cache/log/$name.log"; exit 1; }
    echo "$part" >"$qt/.part-$name"
}

# OpenSSL 3 as Debian 12 ships it (its patches applied by apt-get source), as DLLs for
# MinGW-w64; the build's date is the changelog's, so that the same source gives the same files.
build_openssl() {
    [ -f "$ossl/.complete" ] && return
    mkdir -p "$cache/src" "$cache/build" "$cache/log"
    scripts/deb-src.sh openssl
    local src b=$cache/build/openssl start=$SECONDS
    src=$(fetch_source openssl "openssl-3.*")
    rm -rf "$ossl" "$b"
    mkdir -p "$b"
    echo "windows: building OpenSSL ($jobs jobs), log in $cache/log/openssl.log"
    local epoch
    epoch=$(cd "$src" && dpkg-parsechangelog -STimestamp)
    { cd "$b" && SOURCE_DATE_EPOCH=$epoch "$src/Configure" mingw64 shared no-tests \
        --cross-compile-prefix=x86_64-w64-mingw32- --prefix="$ossl" --libdir=lib \
        --openssldir="$ossl/ssl" &&
        SOURCE_DATE_EPOCH=$epoch make -j"$jobs" build_sw &&
        make install_sw; } >"$cache/log/openssl.log" 2>&1 ||
        { tail -30 "$cache/log/openssl.log"; exit 1; }
    cd "$repo"
    echo "openssl $(cd "$src" && dpkg-parsechangelog -SVersion), built in $((SECONDS - start)) s on $jobs cores" \
        >"$ossl/.complete"
}

build_qt() {
    mkdir -p "$cache/src" "$cache/build" "$cache/log"
    add_deb_src
    local base mm st hs
    base=$(fetch_source qt6-base "qt6-base-$qtver*")
    st=$(fetch_source qt6-shadertools "qt6-shadertools-$qtver*")
    mm=$(fetch_source qt6-multimedia "qt6-multimedia-$qtver*")
    hs=$(fetch_source qt6-httpserver "qt6-httpserver-$qtver*")
    if [ -f "$qt/.complete" ] && ! grep -q '^parts: ' "$qt/.complete"; then
        # The first cache's three parts; its Qt Base is built again, with OpenSSL.
        echo qtbase >"$qt/.part-qtbase"
        echo qtshadertools >"$qt/.part-qtshadertools"
        echo qtmultimedia >"$qt/.part-qtmultimedia"
    elif ! ls "$qt"/.part-* >/dev/null 2>&1; then
        # A half-built cache from an interrupted run is started again from nothing.
        rm -rf "$qt"
    fi
    rm -f "$qt/.complete"
    mkdir -p "$qt"
    cp "$repo/cmake/mingw-w64-x86_64.cmake" "$toolchain"
    local start=$SECONDS
    build_openssl
    # Qt finds OpenSSL's headers and import libraries through the toolchain's prefixes.
    export ORMIVAR_WINDOWS_PREFIXES=$ossl
    # OpenSSL's TLS backend beside Schannel, linked to OpenSSL's DLLs (which then must be in
    # the folder, as scripts/windows-dlls.sh checks), not found at run time along PATH.
    PART=qtbase+openssl qt_module qtbase "$base" \
        -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_BUILD_TYPE=Release \
        -DCMAKE_INSTALL_PREFIX="$qt" \
        -DQT_HOST_PATH=/usr -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake \
        -DQT_BUILD_EXAMPLES=OFF -DQT_BUILD_TESTS=OFF -DQT_BUILD_BENCHMARKS=OFF \
        -DFEATURE_dbus=OFF -DFEATURE_sql=OFF -DFEATURE_vulkan=OFF -DFEATURE_icu=OFF \
        -DFEATURE_tabletevent=OFF \
        -DFEATURE_zstd=OFF -DFEATURE_pkg_config=OFF \
        -DFEATURE_openssl=ON -DFEATURE_openssl_linked=ON -DOPENSSL_ROOT_DIR="$ossl" \
        -DFEATURE_system_zlib=OFF -DFEATURE_system_pcre2=OFF -DFEATURE_system_harfbuzz=OFF \
        -DFEATURE_system_freetype=OFF -DFEATURE_system_png=OFF -DFEATURE_system_jpeg=OFF \
        -DFEATURE_system_doubleconversion=OFF
    [ -f "$qt/plugins/tls/qopensslbackend.dll" ] ||
        { echo "windows: Qt Base was built without its OpenSSL backend (see $cache/log/qtbase.log)" >&2; exit 1; }
    qt_module qtshadertools "$st" -DCMAKE_BUILD_TYPE=Release \
        -DQT_BUILD_EXAMPLES=OFF -DQT_BUILD_TESTS=OFF
    # Qt's Windows sources spell some MinGW headers and libraries with capitals
    # ("Mferror.h", "Mfplat"); on Linux's file system they are lower case.
    local mingw=/usr/x86_64-w64-mingw32 case=$cache/mingw-case wmf=()
    mkdir -p "$case"
    grep -rhoE '#include [<"][A-Z][A-Za-z0-9_]*\.h[>"]' "$mm/src/multimedia/windows" \
        "$mm/src/plugins/multimedia/windows" | sed 's/#include [<"]\(.*\)[>"]/\1/' | sort -u |
        while read -r h; do
            lower=$(tr 'A-Z' 'a-z' <<<"$h")
            if [ -f "$mingw/include/$h" ] || [ -f "$qt/include/$h" ]; then
                continue
            elif [ -f "$mingw/include/$lower" ]; then
                echo "#include <$lower>" >"$case/$h"
            elif found=$(cd "$qt/include" && ls -- */"$lower" 2>/dev/null | head -n1) && [ -n "$found" ]; then
                echo "#include <$found>" >"$case/$h"
            fi
        done
    for l in strmiids amstrmid dmoguids uuid msdmo ole32 oleaut32 mf mfuuid mfplat mfcore propsys; do
        wmf+=("-DWMF_$(tr 'a-z' 'A-Z' <<<"$l")_LIBRARY=$mingw/lib/lib$l.a")
    done
    # The Windows Media Foundation backend; no FFmpeg, no Quick.
    qt_module qtmultimedia "$mm" -DCMAKE_BUILD_TYPE=Release \
        -DQT_BUILD_EXAMPLES=OFF -DQT_BUILD_TESTS=OFF -DFEATURE_ffmpeg=OFF \
        -DCMAKE_CXX_FLAGS="-I$case" "${wmf[@]}"
    # The class server. Qt WebSockets is optional to Qt HttpServer and the server uses none
    # (Debian's mirror here serves no qt6-websockets source: its .dsc only).
    qt_module qthttpserver "$hs" -DCMAKE_BUILD_TYPE=Release \
        -DQT_BUILD_EXAMPLES=OFF -DQT_BUILD_TESTS=OFF
    { echo "parts: $qt_parts"
        echo "built in $((SECONDS - start)) s on $jobs cores, $(date -u +%F)"; } >"$qt/.complete"
    echo "windows: Qt for Windows in $qt ($(tail -n1 "$qt/.complete")), $(cat "$ossl/.complete")"
}

if qt_complete; then
    echo "windows: cached Qt in $qt ($(tail -n1 "$qt/.complete")), $(cat "$ossl/.complete")"
else
    build_qt
fi
[ "$mode" = --qt-only ] && exit 0

# Encoding detection for the question files, as on Linux; a static library.
uchardet=$cache/uchardet-mingw64
if [ ! -f "$uchardet/.complete" ]; then
    mkdir -p "$cache/src" "$cache/build" "$cache/log"
    add_deb_src
    src=$(fetch_source uchardet "uchardet-0.0.*")
    rm -rf "$uchardet" "$cache/build/uchardet"
    echo "windows: building uchardet, log in $cache/log/uchardet.log"
    { cmake -S "$src" -B "$cache/build/uchardet" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
        -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$uchardet" \
        -DBUILD_SHARED_LIBS=OFF -DBUILD_BINARY=OFF &&
        cmake --build "$cache/build/uchardet" --parallel "$jobs" &&
        cmake --install "$cache/build/uchardet"; } >"$cache/log/uchardet.log" 2>&1 ||
        { tail -30 "$cache/log/uchardet.log"; exit 1; }
    touch "$uchardet/.complete"
fi

# The teacher's guide for print is laid out by a tool that runs here: a host build of tools/.
guide=$build/guide-host
{ cmake -S tools -B "$guide" -G Ninja -DCMAKE_BUILD_TYPE=Release &&
    cmake --build "$guide" --parallel "$jobs"; } >"$build.guide.log" 2>&1 ||
    { tail -20 "$build.guide.log"; exit 1; }

export ORMIVAR_WINDOWS_PREFIXES=$qt:$uchardet:$ossl
# The host pkg-config, reading only the cross-built libraries' files.
export PKG_CONFIG_LIBDIR=$uchardet/lib/pkgconfig
export PKG_CONFIG_PATH=

echo "windows: building ormivar.exe and its tests in $build"
"$qt/bin/qt-cmake" -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=ON \
    -DORMIVAR_WINDOWS_QT="$qt" -DORMIVAR_GUIDE_DIR="$repo/$guide/docs" \
    -DCMAKE_CROSSCOMPILING_EMULATOR=wine64 >"$build.configure.log" 2>&1 ||
    { tail -40 "$build.configure.log"; exit 1; }
cmake --build "$build" --parallel "$jobs"

# What the program loads, as a school PC would: the install tree, then zip and installer.
stage=$build/stage
rm -rf "$stage"
cmake --install "$build" --prefix "$stage/Ormivar" >/dev/null

# Every DLL that the program and its plugins import is either Windows' own or in the folder.
missing=$(scripts/windows-dlls.sh "$stage/Ormivar")
[ -z "$missing" ] || { echo "windows: not in the folder: $missing" >&2; exit 1; }

version=$(sed -n 's/^project(ormivar VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
zip=$build/ormivar-$version-windows-x64.zip
rm -f "$zip"
# The zip starts on the sample from its own folder; the installer copies it only where none is.
cp "$stage/Ormivar/examples/QWST.txt" "$stage/Ormivar/QWST.txt"
(cd "$stage" && zip -qr9 "$repo/$zip" Ormivar)
echo "windows: portable zip $zip ($(du -h "$zip" | cut -f1))"

rm -f "$build"/ormivar-*.exe
(cd "$build" && cpack -G NSIS >"$repo/$build.cpack.log" 2>&1) || { tail -30 "$build.cpack.log"; exit 1; }
installer=$(ls "$build"/ormivar-*-win64.exe)
echo "windows: installer $installer ($(du -h "$installer" | cut -f1))"

# ORMIVAR_WINDOWS_TESTS: all (default), suites (the QtTest suites only) or none.
case "${ORMIVAR_WINDOWS_TESTS:-all}" in
none) ;;
suites) scripts/windows-test.sh "$build" --suites-only ;;
*) scripts/windows-test.sh "$build" ;;
esac
