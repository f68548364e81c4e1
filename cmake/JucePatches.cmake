# Two of the framework's plug-in clients, and one header of its hosting code for the render command,
# are compiled from patched copies; configure fails loudly if a patch no longer applies to the JUCE in
# use.
#
# VST3: the client reads its own trailer from the state a host hands back before the plug-in sees any
# of it, trusting the trailer's size field and contents: a damaged or hostile project makes it read
# far outside the block, allocate without bound or recurse without limit, and takes the host down.
# The patched client checks the size and reads back only the bytes it writes itself.
#
# LV2: the Turtle files the client writes for hosts break the LV2 schema in four places (a maintainer
# without a project, a port property on a parameter, an undefined preset property, an interface
# listed as a feature) and give the vendor's e-mail as a relative address. The manifest also names the
# factory presets' file (presets.ttl, which the build writes from the plug-in), and lists programs as
# presets only when there is a choice of them: the single program every plug-in has changes nothing.
function(_zelvora_apply_patch original patch patched)
    get_filename_component(folder "${patched}" DIRECTORY)
    file(MAKE_DIRECTORY "${folder}")
    execute_process(COMMAND patch --quiet --force --output=${patched} ${original} ${patch}
                    RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
    if(NOT result EQUAL 0)
        message(FATAL_ERROR "${patch} does not apply to ${original}:\n${output}")
    endif()
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${original}" "${patch}")
endfunction()

function(_zelvora_patch_client format patch)
    set(client "${JUCE_MODULES_DIR}/juce_audio_plugin_client/juce_audio_plugin_client_${format}.cpp")
    set(patch "${CMAKE_CURRENT_FUNCTION_LIST_DIR}/patches/${patch}")
    set(patched "${CMAKE_BINARY_DIR}/juce_patched/juce_audio_plugin_client_${format}.cpp")

    _zelvora_apply_patch("${client}" "${patch}" "${patched}")

    get_target_property(sources juce_audio_plugin_client_${format} INTERFACE_SOURCES)
    list(TRANSFORM sources REPLACE ".*/juce_audio_plugin_client_${format}\\.cpp$" "${patched}")
    if(NOT patched IN_LIST sources)
        message(FATAL_ERROR "The framework's ${format} client source was not found in juce_audio_plugin_client_${format}")
    endif()
    set_property(TARGET juce_audio_plugin_client_${format} PROPERTY INTERFACE_SOURCES "${sources}")
endfunction()

_zelvora_patch_client(VST3 vst3-client-state-trailer.patch)
_zelvora_patch_client(LV2 lv2-client-turtle.patch)

# The framework's VST3 host scans a flag word for every 32 of the plug-in's parameters in every block,
# each with a locked exchange; with the 2 080 MIDI-controller parameters of a JUCE plug-in that scan
# is the largest single cost of rendering from the shell. The patched header skips the words that are
# clear. `target` compiles the framework's hosting code and gets the patched header first; everything
# that links it sees the same one.
function(zelvora_patch_flag_cache target)
    set(header "juce_audio_processors_headless/utilities/juce_FlagCache.h")
    set(include_dir "${CMAKE_BINARY_DIR}/juce_patched/include")
    _zelvora_apply_patch("${JUCE_MODULES_DIR}/${header}"
                         "${CMAKE_CURRENT_FUNCTION_LIST_DIR}/patches/flag-cache-idle-words.patch"
                         "${include_dir}/${header}")
    target_include_directories(${target} BEFORE PUBLIC "${include_dir}")
endfunction()
