#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Prints the DLLs that the .exe and .dll files in a folder import but that are
# neither in the folder nor part of Windows; nothing when the folder is complete.
set -euo pipefail
dir=$1
have=$(find "$dir" -iname '*.dll' -printf '%f\n' | tr 'A-Z' 'a-z' | sort -u)
find "$dir" \( -iname '*.exe' -o -iname '*.dll' \) -print0 |
    xargs -0 -n1 x86_64-w64-mingw32-objdump -p 2>/dev/null |
    sed -n 's/^\tDLL Name: //p' | tr 'A-Z' 'a-z' | sort -u |
    while read -r dll; do
        grep -qx "$dll" <<<"$have" && continue
        # Windows' own: the system, its C runtime and API sets, media and graphics.
        case $dll in
        api-ms-win-* | kernel32.dll | user32.dll | gdi32.dll | advapi32.dll | shell32.dll | \
            ole32.dll | oleaut32.dll | comdlg32.dll | comctl32.dll | winmm.dll | ws2_32.dll | \
            msvcrt.dll | imm32.dll | uxtheme.dll | dwmapi.dll | version.dll | netapi32.dll | \
            userenv.dll | wtsapi32.dll | shlwapi.dll | mpr.dll | d3d11.dll | d3d9.dll | \
            d3d12.dll | dxgi.dll | dcomp.dll | d2d1.dll | dwrite.dll | opengl32.dll | \
            setupapi.dll | crypt32.dll | secur32.dll | bcrypt.dll | iphlpapi.dll | dnsapi.dll | \
            mf.dll | mfplat.dll | mfreadwrite.dll | mfuuid.dll | evr.dll | strmiids.dll | \
            mfplay.dll | propsys.dll | wmcodecdspuuid.dll | ksuser.dll | avrt.dll | \
            authz.dll | ntdll.dll | powrprof.dll | winspool.drv | shcore.dll | cfgmgr32.dll | \
            d3dcompiler_47.dll | dbghelp.dll | normaliz.dll | dxva2.dll | winhttp.dll) ;;
        *) echo "$dll" ;;
        esac
    done
