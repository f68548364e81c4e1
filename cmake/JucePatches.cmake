# The framework's two plug-in clients, and two of its headers, are compiled from patched copies. The
# clients run in the host's process; each patch is named for what it closes, and the table in
# cmake/patches/README.md says what and why. A patch applies only to the very file it was made for
# (cmake/ApplyPatch.cmake): any other version of the framework fails configure, naming the patch.
include("${CMAKE_CURRENT_LIST_DIR}/ApplyPatch.cmake")

# `file` is the framework's, under its modules folder; `patched` is only rewritten when its content
# changes.
function(_zelvora_apply_patches file patched)
    set(patch_dir "${CMAKE_CURRENT_FUNCTION_LIST_DIR}/patches")
    zelvora_apply_patches("${JUCE_MODULES_DIR}" "${file}" "${patch_dir}" "${patched}" ${ARGN})
    list(TRANSFORM ARGN PREPEND "${patch_dir}/" OUTPUT_VARIABLE patches)
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
                 "${JUCE_MODULES_DIR}/${file}" "${patch_dir}/SHA256SUMS" ${patches})
endfunction()

function(_zelvora_patch_client format)
    set(patched "${CMAKE_BINARY_DIR}/juce_patched/juce_audio_plugin_client_${format}.cpp")
    _zelvora_apply_patches(juce_audio_plugin_client/juce_audio_plugin_client_${format}.cpp "${patched}" ${ARGN})

    get_target_property(sources juce_audio_plugin_client_${format} INTERFACE_SOURCES)
    list(TRANSFORM sources REPLACE ".*/juce_audio_plugin_client_${format}\\.cpp$" "${patched}")
    if(NOT patched IN_LIST sources)
        message(FATAL_ERROR "The framework's ${format} client source was not found in juce_audio_plugin_client_${format}")
    endif()
    set_property(TARGET juce_audio_plugin_client_${format} PROPERTY INTERFACE_SOURCES "${sources}")
endfunction()

# Each client's patches, in the order they apply (the test of the patches applies the VST3 chain too).
set(ZELVORA_VST3_CLIENT_PATCHES vst3-client-state-trailer.patch vst3-client-host-calls.patch)
set(ZELVORA_LV2_CLIENT_PATCHES lv2-client-turtle.patch lv2-client-host-input.patch)
_zelvora_patch_client(VST3 ${ZELVORA_VST3_CLIENT_PATCHES})
_zelvora_patch_client(LV2 ${ZELVORA_LV2_CLIENT_PATCHES})

# A patched copy of one of the framework's headers, put first on `target`'s include path (the
# framework includes its headers with angle brackets); everything that links `target` sees it too.
function(zelvora_patch_header target header patch)
    get_filename_component(name "${patch}" NAME_WE)
    set(include_dir "${CMAKE_BINARY_DIR}/juce_patched/${name}")
    _zelvora_apply_patches("${header}" "${include_dir}/${header}" ${patch})
    target_include_directories(${target} BEFORE PUBLIC "${include_dir}")
endfunction()

# `target` compiles the framework's hosting code for the commands and the listener's window; the
# plug-in's own copy of the framework is left as it is.
function(zelvora_patch_host target)
    zelvora_patch_header(${target} juce_audio_processors_headless/utilities/juce_FlagCache.h flag-cache-idle-words.patch)
    zelvora_patch_header(${target} juce_audio_processors_headless/format_types/juce_VST3PluginFormatImpl.h
                         vst3-host-quiet-controller.patch)
endfunction()

# What the LV2 client reads from a host's atoms.
function(zelvora_patch_lv2_numbers target)
    zelvora_patch_header(${target} juce_audio_processors_headless/format_types/juce_LV2Common.h lv2-numbers-that-fit.patch)
endfunction()

# The window's Linux peer, for the listener's window only: `sources_var` holds the framework's GUI
# sources, and comes back with juce_gui_basics.cpp compiled from a verbatim copy beside the patched
# peer, because the framework includes the peer by a path relative to that file. Every other file it
# includes is the framework's own, found through the quoted search path.
function(zelvora_patch_linux_window sources_var)
    set(folder "${CMAKE_BINARY_DIR}/juce_patched/linux-window")
    _zelvora_apply_patches(juce_gui_basics/native/juce_Windowing_linux.cpp
                           "${folder}/native/juce_Windowing_linux.cpp" linux-window-idle-refresh.patch)
    configure_file("${JUCE_MODULES_DIR}/juce_gui_basics/juce_gui_basics.cpp" "${folder}/juce_gui_basics.cpp" COPYONLY)

    set(sources ${${sources_var}})
    list(TRANSFORM sources REPLACE ".*/juce_gui_basics/juce_gui_basics\\.cpp$" "${folder}/juce_gui_basics.cpp")
    if(NOT "${folder}/juce_gui_basics.cpp" IN_LIST sources)
        message(FATAL_ERROR "The framework's juce_gui_basics.cpp was not found among the GUI module's sources")
    endif()
    set_source_files_properties("${folder}/juce_gui_basics.cpp" PROPERTIES
                                COMPILE_OPTIONS "-iquote;${JUCE_MODULES_DIR}/juce_gui_basics")
    set(${sources_var} "${sources}" PARENT_SCOPE)
endfunction()
