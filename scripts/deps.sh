#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Installs what building, running and testing need on Debian 12, and any further
# packages named as arguments (the fuzzer's clang, the package tools).
set -euo pipefail

packages=(
    cmake ninja-build g++ pkg-config
    qt6-base-dev qt6-multimedia-dev libfontconfig-dev
    # A question's pictures in SVG (Qt's image plugin for it).
    qt6-svg-dev
    # Which encoding a teacher's question file is in.
    libuchardet-dev
    # lupdate and lrelease with their CMake package; Qt's own catalogues (qtbase_ru.qm).
    qt6-tools-dev qt6-l10n-tools qt6-translations-l10n
    # GStreamer's own API: start-up asks it for the player's elements.
    libgstreamer1.0-dev
    # The intro clip is WMV: the player's elements are in -base, the ASF demuxer in
    # -ugly, the decoder in -libav; the sound goes out through -good's PulseAudio
    # sink or through ALSA.
    gstreamer1.0-plugins-base gstreamer1.0-plugins-good gstreamer1.0-plugins-ugly gstreamer1.0-libav
    gstreamer1.0-alsa
    # Andika stands in for Comic Sans (it has Cyrillic); Liberation Sans for MS Sans Serif;
    # Liberation Mono shows code.
    fonts-sil-andika fonts-liberation2
    # The class server: Qt's HTTP server, OpenSSL to make its certificate; network
    # namespaces and nftables for its tests.
    # (Qt HttpServer's CMake files look for Qt WebSockets too.)
    qt6-httpserver-dev qt6-websockets-dev libssl-dev iproute2 nftables
    # The report's workbook (--xlsx), and its test reading one back; the sheets' PDF read
    # back as text by the tests.
    libxlsxwriter-dev python3-openpyxl poppler-utils
    # The school's archive: libpq to write it; PostgreSQL 15 itself, started by its tests.
    libpq-dev postgresql-15
    # The benchmarks.
    libbenchmark-dev
    # The sample test's answer key.
    python3
    # To run without a display and to look at it as a person does.
    xvfb xauth
    "$@"
)

missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

sudo=()
[ "$(id -u)" -ne 0 ] && sudo=(sudo)
echo "Installing: ${missing[*]}"
"${sudo[@]}" apt-get update -q
DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}"
