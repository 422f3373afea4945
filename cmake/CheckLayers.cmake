# SPDX-License-Identifier: GPL-3.0-or-later
# Fails when a file includes from a folder above its own (src/CMakeLists.txt names the
# layers and what each may use); run as a step of every build.
cmake_policy(SET CMP0057 NEW)
foreach(folder ${LAYERS})
    file(GLOB files ${SOURCE_DIR}/${folder}/*.h ${SOURCE_DIR}/${folder}/*.cpp)
    foreach(f ${files})
        file(STRINGS ${f} includes REGEX "^#include \"[a-z]+/")
        foreach(line ${includes})
            string(REGEX REPLACE "^#include \"([a-z]+)/.*" "\\1" dir "${line}")
            if(NOT dir STREQUAL folder AND NOT dir IN_LIST BELOW_${folder})
                message(FATAL_ERROR "${f}: ${folder}/ may not include from ${dir}/: ${line}")
            endif()
        endforeach()
    endforeach()
endforeach()
