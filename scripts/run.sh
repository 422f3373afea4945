#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Installs what is missing, builds, and starts the program on the bundled sample test.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh
BUILD_DIR=build scripts/build.sh -DBUILD_TESTING=OFF
cd examples # the program reads QWST.txt from the current directory
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
    echo "No display: starting under Xvfb." >&2
    exec xvfb-run -a -s "-screen 0 1024x768x24" ../build/ormivar
fi
exec ../build/ormivar
