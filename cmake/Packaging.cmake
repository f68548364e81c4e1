# What `cmake --build --preset release --target package` puts in the Debian package, and where:
# the bundles where every Linux host looks, the render and play commands and the player's window with
# their manual pages, the window's desktop entry, icon and file types and the example sessions, the
# factory presets where VST3 hosts look for shared presets, and the documents Debian asks for. A
# cross build (the aarch64 preset) makes the package of its own CPU (`cpack` in its tree).
include(GNUInstallDirs)

set(_doc "${CMAKE_INSTALL_DATADIR}/doc/zelvorafree")
set(_staged "${CMAKE_BINARY_DIR}/package")

# The bundle's part for this build's CPU only: the Arm part that a test run adds to the x86-64 build's
# bundle belongs in the arm64 package, and Debian refuses binaries of another architecture.
# lib/, not the multiarch library folder: hosts look for plug-ins in lib/vst3 and lib/lv2.
if(CMAKE_SYSTEM_PROCESSOR STREQUAL "aarch64")
    set(_foreign_part x86_64-linux)
else()
    set(_foreign_part aarch64-linux)
endif()
install(DIRECTORY "${ZELVORA_BUNDLE}" DESTINATION lib/vst3 USE_SOURCE_PERMISSIONS
        PATTERN "${_foreign_part}" EXCLUDE)
install(DIRECTORY "${ZELVORA_LV2_BUNDLE}" DESTINATION lib/lv2 USE_SOURCE_PERMISSIONS)

# The command-line programs that the build defines, each with its manual page
# (tools/<name>/zelvora-<name>.1): a program added to this list is packaged once its target exists.
set(_programs "")
foreach(_program IN ITEMS zelvora-render zelvora-play zelvora-player)
    if(TARGET ${_program})
        list(APPEND _programs ${_program})
    endif()
endforeach()
install(TARGETS ${_programs} RUNTIME DESTINATION "${CMAKE_INSTALL_BINDIR}")
# The window as the desktop knows it: its entry in the menus, its icon, and the session files' types,
# so that a file manager opens them in it; the examples its library lists (SBaGen sessions with the
# soundtrack one of them plays).
if(TARGET zelvora-player)
    install(FILES "${PROJECT_SOURCE_DIR}/tools/player/zelvora-player.desktop" DESTINATION "${CMAKE_INSTALL_DATADIR}/applications")
    install(FILES "${PROJECT_SOURCE_DIR}/tools/player/zelvora-player.svg" DESTINATION "${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps")
    install(FILES "${PROJECT_SOURCE_DIR}/tools/player/zelvorafree-mime.xml" DESTINATION "${CMAKE_INSTALL_DATADIR}/mime/packages"
            RENAME zelvorafree.xml)
    install(DIRECTORY "${PROJECT_SOURCE_DIR}/examples/" DESTINATION "${CMAKE_INSTALL_DATADIR}/zelvorafree/examples"
            FILES_MATCHING PATTERN "*.session" PATTERN "*.sbg" PATTERN "*.ogg")
endif()
install(DIRECTORY "${ZELVORA_PRESET_DIR}/" DESTINATION "${CMAKE_INSTALL_DATADIR}/vst3/presets/Zelvora/ZelvoraFree"
        FILES_MATCHING PATTERN "*.vstpreset")

# Strip the programs and plug-ins as dh_strip would (`install(DIRECTORY)` copies modules as they
# are built), with the target's own strip, and drop the execute bit that Debian allows only on programs.
install(CODE "set(_strip \"${CMAKE_STRIP}\")\nset(_programs \"${_programs}\")")
install(CODE [[
    set(_root "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}")
    # Ours only: an install into a prefix that holds other plug-ins must leave theirs alone.
    file(GLOB_RECURSE _modules "${_root}/lib/vst3/ZelvoraFree.vst3/*.so" "${_root}/lib/lv2/ZelvoraFree.lv2/*.so")
    list(TRANSFORM _programs PREPEND "${_root}/bin/")
    foreach(_binary IN LISTS _modules _programs)
        execute_process(COMMAND "${_strip}" --strip-unneeded --remove-section=.comment --remove-section=.note "${_binary}"
                        COMMAND_ERROR_IS_FATAL ANY)
    endforeach()
    foreach(_module IN LISTS _modules)
        file(CHMOD "${_module}" PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
    endforeach()
]])

# Debian wants its documents compressed, without time stamps, so the package is reproducible.
find_program(ZELVORA_GZIP gzip REQUIRED)
function(_zelvora_gzip source output)
    add_custom_command(OUTPUT "${output}"
        COMMAND "${ZELVORA_GZIP}" -9nc "${source}" > "${output}"
        DEPENDS "${source}"
        VERBATIM)
endfunction()
set(_manuals "")
foreach(_program IN LISTS _programs)
    string(REPLACE "zelvora-" "" _folder "${_program}")
    set(_manual "${PROJECT_SOURCE_DIR}/tools/${_folder}/${_program}.1")
    if(EXISTS "${_manual}")
        _zelvora_gzip("${_manual}" "${_staged}/${_program}.1.gz")
        list(APPEND _manuals "${_staged}/${_program}.1.gz")
    endif()
endforeach()
_zelvora_gzip("${PROJECT_SOURCE_DIR}/docs/changelog" "${_staged}/changelog.gz")
add_custom_target(zelvora-package-docs ALL DEPENDS ${_manuals} "${_staged}/changelog.gz")
file(MAKE_DIRECTORY "${_staged}")

# Debian's copyright file: ours, then the framework's own record of what it holds (Debian's JUCE
# ships it in machine-readable form), its paths placed under juce/ so they cannot claim our files.
set(_juce_copyright "${ZELVORA_JUCE_ROOT}/usr/share/doc/juce-modules-source/copyright")
file(READ "${PROJECT_SOURCE_DIR}/docs/copyright" _copyright)
string(CONFIGURE "${_copyright}" _copyright @ONLY)
if(EXISTS "${_juce_copyright}")
    file(STRINGS "${_juce_copyright}" _lines)
    set(_in_header TRUE)
    set(_in_files FALSE)
    foreach(_line IN LISTS _lines)
        if(_in_header)
            if(_line STREQUAL "")
                set(_in_header FALSE)
            endif()
            continue()
        endif()
        if(_line MATCHES "^Files: *(.*)$")
            set(_in_files TRUE)
            set(_line "Files:")
            if(NOT CMAKE_MATCH_1 STREQUAL "")
                set(_line "Files: juce/${CMAKE_MATCH_1}")
            endif()
        elseif(_in_files AND _line MATCHES "^ +(.+)$")
            set(_line " juce/${CMAKE_MATCH_1}")
        else()
            set(_in_files FALSE)
        endif()
        string(APPEND _copyright "${_line}\n")
    endforeach()
else()
    string(APPEND _copyright "License: AGPL-3\n The GNU Affero General Public License, version 3:\n https://www.gnu.org/licenses/agpl-3.0.txt\n")
endif()
set(_copyright_file "${_staged}/copyright")
if(EXISTS "${_copyright_file}")
    file(READ "${_copyright_file}" _previous)
endif()
if(NOT _previous STREQUAL _copyright)
    file(WRITE "${_copyright_file}" "${_copyright}")
endif()

install(FILES ${_manuals} DESTINATION "${CMAKE_INSTALL_MANDIR}/man1")
install(FILES "${_copyright_file}" "${_staged}/changelog.gz" "${PROJECT_SOURCE_DIR}/README.md"
        "${PROJECT_SOURCE_DIR}/docs/manual.md"
        DESTINATION "${_doc}")

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME zelvorafree)
set(CPACK_PACKAGE_VENDOR "Zelvora")
set(CPACK_PACKAGE_CONTACT "Zelvora <${ZELVORA_COMPANY_EMAIL}>")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE "${ZELVORA_DEBIAN_ARCH}")
set(CPACK_DEBIAN_FILE_NAME "${CPACK_PACKAGE_NAME}_${PROJECT_VERSION}_${ZELVORA_DEBIAN_ARCH}.deb")
set(ZELVORA_PACKAGE_FILE "${CMAKE_BINARY_DIR}/${CPACK_DEBIAN_FILE_NAME}")
set(CPACK_DEBIAN_PACKAGE_SECTION sound)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "${ZELVORA_COMPANY_WEBSITE}")
# dpkg-shlibdeps reads each binary's own architecture: in a cross build it looks up the target's
# libraries, installed beside the native ones (scripts/setup.sh --aarch64).
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# zelvora-play --driver jack loads libjack when asked for; ALSA needs nothing more.
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "libjack-jackd2-0 | libjack0")
# The framework loads the X libraries for the window's cursors, screens and input when it opens.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "libxcursor1, libxinerama1, libxrandr2, libxi6")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "binaural-beat tone generator (VST3 and LV2 instrument)")
# CPack puts the summary first and indents the rest itself; an empty line separates paragraphs.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "ZelvoraFree writes a pure sine into the left channel and a second sine,
higher by the beat frequency, into the right, while the host's transport
plays; heard on headphones, the difference is perceived as a slow beating.
Tone (100 to 500 Hz), beat (0.5 to 40 Hz) and level (-60 to 0 dB) are
automatable, with three presets.

This package holds the plug-in for VST3 and LV2 hosts such as Ardour,
Carla, Qtractor, REAPER and Bitwig Studio; zelvora-render, which plays
it from the shell into WAV, FLAC or Ogg Vorbis files or to other programs;
zelvora-play, which plays it live through ALSA or JACK; and zelvora-player,
a window that shows a session's beat, tone and level as it plays, with a
library of sessions, pause and resume, and a sleep timer.")
include(CPack)
