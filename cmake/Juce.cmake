# Loads JUCE's CMake API from a JUCE tree without running JUCE's prebuilt tools.
#
# ZELVORA_JUCE_ROOT is either the tree that scripts/setup.sh unpacks from Debian's packages (the
# default) or a JUCE source checkout of the same version.
set(ZELVORA_JUCE_ROOT "${PROJECT_SOURCE_DIR}/.deps/juce" CACHE PATH "JUCE 9.0.x tree to build against")

if(EXISTS "${ZELVORA_JUCE_ROOT}/extras/Build/CMake/JUCEUtils.cmake")
    add_subdirectory("${ZELVORA_JUCE_ROOT}" "${CMAKE_BINARY_DIR}/juce" EXCLUDE_FROM_ALL)
    return()
endif()

# Debian's JUCEConfig.cmake names /usr paths, so it is not used; its two helper files are
# location-independent and are enough for juce_add_module and juce_add_plugin.
file(GLOB _juce_cmake_dirs "${ZELVORA_JUCE_ROOT}/usr/lib/*/cmake/JUCE-9.0.*")
list(LENGTH _juce_cmake_dirs _juce_count)
if(NOT _juce_count EQUAL 1)
    message(FATAL_ERROR "No JUCE 9.0.x found in ${ZELVORA_JUCE_ROOT}. Run scripts/setup.sh, "
                        "or pass -DZELVORA_JUCE_ROOT=/path/to/JUCE-9.0.4.")
endif()
string(REGEX MATCH "[0-9]+\\.[0-9]+\\.[0-9]+$" ZELVORA_JUCE_VERSION "${_juce_cmake_dirs}")
if(NOT ZELVORA_JUCE_VERSION VERSION_EQUAL 9.0.4)
    message(WARNING "Building against JUCE ${ZELVORA_JUCE_VERSION}; the project is tested with 9.0.4.")
endif()

set(JUCE_MODULES_DIR "${ZELVORA_JUCE_ROOT}/usr/share/juce/modules" CACHE INTERNAL "The path to JUCE modules")
include("${_juce_cmake_dirs}/JUCEModuleSupport.cmake")
include("${_juce_cmake_dirs}/JUCEUtils.cmake")

# juceaide only turns binary resources, icons and Apple metadata into sources; a Linux plug-in
# without resources never calls it. The imported target exists so that a call would fail loudly.
if(NOT TARGET juce::juceaide)
    add_executable(juce::juceaide IMPORTED)
    set_target_properties(juce::juceaide PROPERTIES IMPORTED_LOCATION "${ZELVORA_JUCE_ROOT}/juceaide-is-not-used")
endif()

foreach(_module IN ITEMS juce_core juce_events juce_data_structures juce_graphics juce_gui_basics
                         juce_gui_extra juce_audio_basics juce_audio_processors_headless
                         juce_audio_processors juce_audio_plugin_client juce_audio_devices)
    juce_add_module("${JUCE_MODULES_DIR}/${_module}" ALIAS_NAMESPACE juce)
endforeach()
