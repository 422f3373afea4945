# SPDX-License-Identifier: GPL-3.0-or-later
# The Windows folder: the program with the Qt and MinGW DLLs it loads, the fonts that
# stand in where the system lacks its faces, the sample test and a README; an NSIS installer.

set(ORMIVAR_WINDOWS_QT "" CACHE PATH "The cross-built Qt for Windows")
if(NOT ORMIVAR_WINDOWS_QT)
    get_filename_component(ORMIVAR_WINDOWS_QT "${Qt6_DIR}/../../.." ABSOLUTE)
endif()

# Qt and MinGW's C++ run-time, which Qt and the program link against.
set(qt_dlls)
foreach(m Core Gui Widgets Multimedia Network)
    list(APPEND qt_dlls ${ORMIVAR_WINDOWS_QT}/bin/Qt6${m}.dll)
endforeach()
if(TARGET ormivar_server)
    list(APPEND qt_dlls ${ORMIVAR_WINDOWS_QT}/bin/Qt6HttpServer.dll)
endif()
set(runtime_dlls)
foreach(dll libstdc++-6.dll libgcc_s_seh-1.dll libwinpthread-1.dll)
    execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=${dll}
                    OUTPUT_VARIABLE path OUTPUT_STRIP_TRAILING_WHITESPACE)
    if(NOT IS_ABSOLUTE "${path}")
        find_file(path_${dll} ${dll} PATHS /usr/x86_64-w64-mingw32/lib NO_DEFAULT_PATH
                  NO_CMAKE_FIND_ROOT_PATH)
        set(path ${path_${dll}})
    endif()
    if(NOT EXISTS "${path}")
        message(FATAL_ERROR "MinGW run-time ${dll} not found")
    endif()
    list(APPEND runtime_dlls ${path})
endforeach()
set(plugin_dirs platforms styles multimedia)
# A question's pictures: JPEG, GIF and SVG come as image plugins, SVG's with its module.
if(EXISTS ${ORMIVAR_WINDOWS_QT}/plugins/imageformats)
    list(APPEND plugin_dirs imageformats)
endif()
# HTTPS to the class server: Windows' own TLS through Qt's Schannel backend.
if(EXISTS ${ORMIVAR_WINDOWS_QT}/plugins/tls)
    list(APPEND plugin_dirs tls)
endif()
if(EXISTS ${ORMIVAR_WINDOWS_QT}/bin/Qt6Svg.dll)
    list(APPEND qt_dlls ${ORMIVAR_WINDOWS_QT}/bin/Qt6Svg.dll)
endif()

# Qt's OpenSSL backend (the class server's TLS, and the pupil's where it loads) and the
# server's certificate: OpenSSL's two DLLs, cross-built beside Qt by scripts/windows.sh.
set(openssl_backend ${ORMIVAR_WINDOWS_QT}/plugins/tls/qopensslbackend.dll)
if(EXISTS ${openssl_backend} OR TARGET ormivar_server)
    if(NOT EXISTS ${openssl_backend})
        message(FATAL_ERROR "${openssl_backend} not found: the class server would have no TLS")
    endif()
    get_filename_component(openssl_root "${OPENSSL_INCLUDE_DIR}/.." ABSOLUTE)
    foreach(dll libcrypto-3-x64.dll libssl-3-x64.dll)
        if(NOT EXISTS ${openssl_root}/bin/${dll})
            message(FATAL_ERROR "${dll} not found in ${openssl_root}/bin: OpenSSL for Windows")
        endif()
        list(APPEND runtime_dlls ${openssl_root}/bin/${dll})
    endforeach()
endif()

install(FILES ${qt_dlls} ${runtime_dlls} DESTINATION .)
# The window's platform, and the one --check takes its test on.
install(FILES ${ORMIVAR_WINDOWS_QT}/plugins/platforms/qwindows.dll
              ${ORMIVAR_WINDOWS_QT}/plugins/platforms/qoffscreen.dll DESTINATION platforms)
list(REMOVE_ITEM plugin_dirs platforms)
foreach(d ${plugin_dirs})
    install(DIRECTORY ${ORMIVAR_WINDOWS_QT}/plugins/${d}/ DESTINATION ${d} FILES_MATCHING PATTERN "*.dll")
endforeach()
# HTTPS to the class server: Qt Network's TLS is a plugin, Windows' own Schannel behind it.
set(schannel ${ORMIVAR_WINDOWS_QT}/plugins/tls/qschannelbackend.dll)
if(NOT EXISTS ${schannel})
    message(FATAL_ERROR "${schannel} not found: the pupil's program could not reach a class server")
endif()
install(FILES ${schannel} DESTINATION tls)

# The same beside the build's executables, so that they start there (and the tests under Wine).
file(COPY ${qt_dlls} ${runtime_dlls} ${ORMIVAR_WINDOWS_QT}/bin/Qt6Test.dll DESTINATION ${CMAKE_BINARY_DIR})
foreach(d platforms ${plugin_dirs})
    file(COPY ${ORMIVAR_WINDOWS_QT}/plugins/${d} DESTINATION ${CMAKE_BINARY_DIR})
endforeach()
file(COPY ${schannel} DESTINATION ${CMAKE_BINARY_DIR}/tls)

# The stand-in faces, from the Debian font packages, with their licences.
set(andika /usr/share/fonts/truetype/andika)
set(liberation /usr/share/fonts/truetype/liberation2)
foreach(f ${andika}/Andika-Regular.ttf ${andika}/Andika-Bold.ttf ${andika}/Andika-Italic.ttf
          ${andika}/Andika-BoldItalic.ttf ${liberation}/LiberationSans-Regular.ttf
          ${liberation}/LiberationSans-Bold.ttf ${liberation}/LiberationMono-Regular.ttf /usr/share/doc/fonts-sil-andika/copyright
          /usr/share/doc/fonts-liberation2/copyright)
    if(NOT EXISTS ${f})
        message(FATAL_ERROR "${f} not found: install fonts-sil-andika and fonts-liberation2")
    endif()
endforeach()
install(FILES ${andika}/Andika-Regular.ttf ${andika}/Andika-Bold.ttf ${andika}/Andika-Italic.ttf
              ${andika}/Andika-BoldItalic.ttf ${liberation}/LiberationSans-Regular.ttf
              ${liberation}/LiberationSans-Bold.ttf ${liberation}/LiberationMono-Regular.ttf
        DESTINATION fonts)
file(COPY ${andika}/Andika-Regular.ttf ${andika}/Andika-Bold.ttf ${andika}/Andika-Italic.ttf
          ${andika}/Andika-BoldItalic.ttf ${liberation}/LiberationSans-Regular.ttf
          ${liberation}/LiberationSans-Bold.ttf ${liberation}/LiberationMono-Regular.ttf
     DESTINATION ${CMAKE_BINARY_DIR}/fonts)
install(FILES /usr/share/doc/fonts-sil-andika/copyright DESTINATION fonts RENAME Andika-LICENSE.txt)
install(FILES /usr/share/doc/fonts-liberation2/copyright DESTINATION fonts
        RENAME LiberationSans-LICENSE.txt)

# Qt's own words in Russian (--help's headings, the dialogs' buttons), beside the program's
# catalogue where Translations looks first; Debian's, of the same Qt version.
set(qtbase_ru /usr/share/qt6/translations/qtbase_ru.qm)
if(NOT EXISTS ${qtbase_ru})
    message(FATAL_ERROR "${qtbase_ru} not found: install qt6-translations-l10n")
endif()
install(FILES ${qtbase_ru} DESTINATION ${ORMIVAR_TRANSLATIONS_DIR})
file(COPY ${qtbase_ru} DESTINATION ${CMAKE_BINARY_DIR}/translations)

# The sample test under examples\: the installer copies it beside the program only where no
# QWST.txt is (a teacher's own stays through an update), scripts/windows.sh puts it beside the
# program in the zip, which starts on it from its own folder as it always has.
install(FILES ${PROJECT_SOURCE_DIR}/examples/QWST.txt DESTINATION examples)
# The guide's lab file, for %ProgramData%\ormivar\ormivar.conf.
install(FILES ${PROJECT_SOURCE_DIR}/examples/guide/ormivar.conf DESTINATION examples)
install(FILES ${PROJECT_SOURCE_DIR}/assets/windows/README.ru.txt DESTINATION . RENAME README.txt)
install(FILES ${ORMIVAR_GPL_TEXT} DESTINATION . RENAME LICENSE.txt)
# The teacher's guide, for print and for the browser. A cross build cannot run the tool that
# lays it out: scripts/windows.sh makes the two files with a build of tools/ on the host.
set(ORMIVAR_GUIDE_DIR "" CACHE PATH "Where guide.ru.pdf and guide.ru.html were made")
if(NOT ORMIVAR_GUIDE_DIR AND NOT CMAKE_CROSSCOMPILING)
    set(ORMIVAR_GUIDE_DIR ${CMAKE_BINARY_DIR}/docs)
endif()
if(ORMIVAR_GUIDE_DIR)
    install(FILES ${ORMIVAR_GUIDE_DIR}/guide.ru.pdf ${ORMIVAR_GUIDE_DIR}/guide.ru.html DESTINATION .)
else()
    message(WARNING "ORMIVAR_GUIDE_DIR not set: the Windows folder goes without the teacher's guide")
endif()

set(CPACK_GENERATOR NSIS)
set(CPACK_PACKAGE_INSTALL_DIRECTORY Ormivar)
set(CPACK_NSIS_INSTALL_ROOT "$PROGRAMFILES64")
set(CPACK_NSIS_PACKAGE_NAME "Ормивар")
set(CPACK_NSIS_DISPLAY_NAME "Ормивар")
set(CPACK_PACKAGE_EXECUTABLES ormivar "Ормивар")
set(CPACK_NSIS_EXECUTABLES_DIRECTORY .)
set(CPACK_NSIS_INSTALLED_ICON_NAME ormivar.exe)
set(CPACK_NSIS_ENABLE_UNINSTALL_BEFORE_INSTALL ON)
set(CPACK_NSIS_MANIFEST_DPI_AWARE ON)
# CPack's stock script as a 64-bit Unicode installer: Russian names intact, and it runs where only 64-bit programs do.
file(READ ${CMAKE_ROOT}/Modules/Internal/CPack/NSIS.template.in nsis_template)
string(ASCII 239 187 191 bom)
string(FIND "${nsis_template}" "${bom}" at)
if(at EQUAL 0)
    string(SUBSTRING "${nsis_template}" 3 -1 nsis_template)
endif()
# The teacher's QWST.txt kept from the earlier version's uninstaller, the sample placed where
# none is, and removed on uninstall only if it is still the sample (assets/windows/teacher-files.nsh).
string(REPLACE "  ExecWait '\"$0\" /S _?=$3'"
               "  !insertmacro OrmivarKeepTeachersTest $3\n  ExecWait '\"$0\" /S _?=$3'"
               nsis_template "${nsis_template}")
string(REPLACE "@CPACK_NSIS_EXTRA_INSTALL_COMMANDS@"
               "!insertmacro OrmivarPlaceTest\n!insertmacro OrmivarLabFile\n@CPACK_NSIS_EXTRA_INSTALL_COMMANDS@"
               nsis_template "${nsis_template}")
string(REPLACE "@CPACK_NSIS_EXTRA_UNINSTALL_COMMANDS@"
               "!insertmacro OrmivarRemoveSample\n@CPACK_NSIS_EXTRA_UNINSTALL_COMMANDS@"
               nsis_template "${nsis_template}")
# The test editor: its Start-menu entry and «Открыть с помощью» for question files
# (assets/windows/editor-entry.nsh), each beside the stock lines it goes with.
string(PREPEND nsis_template "!include \"${PROJECT_SOURCE_DIR}/assets/windows/editor-entry.nsh\"\n")
string(REPLACE "@CPACK_NSIS_CREATE_ICONS_EXTRA@"
               "!insertmacro OrmivarEditorShortcut\n@CPACK_NSIS_CREATE_ICONS_EXTRA@"
               nsis_template "${nsis_template}")
string(REPLACE "@CPACK_NSIS_DELETE_ICONS_EXTRA@"
               "!insertmacro OrmivarEditorShortcutRemove\n@CPACK_NSIS_DELETE_ICONS_EXTRA@"
               nsis_template "${nsis_template}")
string(REPLACE "@CPACK_NSIS_EXTRA_INSTALL_COMMANDS@"
               "!insertmacro OrmivarEditorOpenWith\n@CPACK_NSIS_EXTRA_INSTALL_COMMANDS@"
               nsis_template "${nsis_template}")
string(REPLACE "@CPACK_NSIS_EXTRA_UNINSTALL_COMMANDS@"
               "!insertmacro OrmivarEditorOpenWithRemove\n@CPACK_NSIS_EXTRA_UNINSTALL_COMMANDS@"
               nsis_template "${nsis_template}")
foreach(macro OrmivarEditorShortcut OrmivarEditorShortcutRemove OrmivarEditorOpenWith
              OrmivarEditorOpenWithRemove)
    string(FIND "${nsis_template}" "!insertmacro ${macro}" at)
    if(at EQUAL -1)
        message(FATAL_ERROR "CPack's NSIS template has changed: ${macro} has no place in it")
    endif()
endforeach()

foreach(macro OrmivarKeepTeachersTest OrmivarPlaceTest OrmivarRemoveSample)
    string(FIND "${nsis_template}" "!insertmacro ${macro}" at)
    if(at EQUAL -1)
        message(FATAL_ERROR "CPack's NSIS template has changed: ${macro} has no place in it")
    endif()
endforeach()
file(WRITE ${CMAKE_BINARY_DIR}/cpack-nsis/NSIS.template.in
     "${bom}Target amd64-unicode\n!include \"${PROJECT_SOURCE_DIR}/assets/windows/teacher-files.nsh\"\n${nsis_template}")
# The class server's sections (the firewall's rule) after the core's.
if(TARGET ormivar_server)
    file(READ ${CMAKE_BINARY_DIR}/cpack-nsis/NSIS.template.in nsis_template)
    string(REPLACE "Section \"-Add to path\""
                   "!include /CHARSET=UTF8 \"${PROJECT_SOURCE_DIR}/assets/windows/class-server.nsh\"\nSection \"-Add to path\""
                   nsis_template "${nsis_template}")
    string(FIND "${nsis_template}" "class-server.nsh" at)
    if(at EQUAL -1)
        message(FATAL_ERROR "CPack's NSIS template has changed: the class server's sections have no place in it")
    endif()
    file(WRITE ${CMAKE_BINARY_DIR}/cpack-nsis/NSIS.template.in "${nsis_template}")
endif()
configure_file(${CMAKE_ROOT}/Modules/Internal/CPack/NSIS.InstallOptions.ini.in
               ${CMAKE_BINARY_DIR}/cpack-nsis/NSIS.InstallOptions.ini.in COPYONLY)
list(PREPEND CMAKE_MODULE_PATH ${CMAKE_BINARY_DIR}/cpack-nsis)
set(CPACK_MODULE_PATH ${CMAKE_BINARY_DIR}/cpack-nsis)

# The class server from the Start menu (assets/windows/class-server.nsh): server.cmd starts it
# in a console window on the test beside the program.
if(TARGET ormivar_server)
    install(FILES ${PROJECT_SOURCE_DIR}/assets/windows/server.cmd DESTINATION .)
endif()
