# The framework's two plug-in clients, and two of its headers, are compiled from patched copies;
# configure fails loudly if a patch no longer applies to the JUCE in use. Each patch is named for what
# it closes.
#
# The clients run in the host's process, and every call a host makes into them carries values, sizes
# or bytes from outside:
# - vst3-client-state-trailer: the client reads its own trailer from the state a host hands back
#   before the plug-in sees any of it, trusting the trailer's size field and contents. The patched
#   client checks the size and reads back only the bytes it writes itself.
# - vst3-client-host-calls: blocks longer than the announced maximum go through in stretches; set-ups
#   with no usable rate or block size, malformed process data, a MIDI mapping outside its table, a
#   value or text that is no number are refused; a refused state, or one written short, is reported
#   as failed; nothing thrown leaves a call.
# - lv2-client-host-input: events and object properties must lie inside their sequence; the stored
#   state's byte count is checked before it is allocated; an instance with no usable rate or block
#   length is refused, and a longer block is silence; a refused state is reported as failed.
# - lv2-numbers-that-fit (header): a number from a host's atom reaches a variable only if the variable
#   can hold it.
# - lv2-client-turtle: the Turtle files the client writes for hosts break the LV2 schema in four
#   places (a maintainer without a project, a port property on a parameter, an undefined preset
#   property, an interface listed as a feature) and give the vendor's e-mail as a relative address.
#   The manifest also names the factory presets' file (presets.ttl, which the build writes from the
#   plug-in), and lists programs as presets only when there is a choice of them: the single program
#   every plug-in has changes nothing.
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

# Applies the named patches in turn; `patched` is only rewritten when its content changes.
function(_zelvora_apply_patches original patched)
    set(input "${original}")
    set(step 0)
    foreach(patch IN LISTS ARGN)
        math(EXPR step "${step} + 1")
        _zelvora_apply_patch("${input}" "${CMAKE_CURRENT_FUNCTION_LIST_DIR}/patches/${patch}" "${patched}.${step}")
        set(input "${patched}.${step}")
    endforeach()
    file(COPY_FILE "${input}" "${patched}" ONLY_IF_DIFFERENT)
endfunction()

function(_zelvora_patch_client format)
    set(client "${JUCE_MODULES_DIR}/juce_audio_plugin_client/juce_audio_plugin_client_${format}.cpp")
    set(patched "${CMAKE_BINARY_DIR}/juce_patched/juce_audio_plugin_client_${format}.cpp")

    _zelvora_apply_patches("${client}" "${patched}" ${ARGN})

    get_target_property(sources juce_audio_plugin_client_${format} INTERFACE_SOURCES)
    list(TRANSFORM sources REPLACE ".*/juce_audio_plugin_client_${format}\\.cpp$" "${patched}")
    if(NOT patched IN_LIST sources)
        message(FATAL_ERROR "The framework's ${format} client source was not found in juce_audio_plugin_client_${format}")
    endif()
    set_property(TARGET juce_audio_plugin_client_${format} PROPERTY INTERFACE_SOURCES "${sources}")
endfunction()

_zelvora_patch_client(VST3 vst3-client-state-trailer.patch vst3-client-host-calls.patch)
_zelvora_patch_client(LV2 lv2-client-turtle.patch lv2-client-host-input.patch)

# A patched copy of one of the framework's headers, put first on `target`'s include path (the
# framework includes its headers with angle brackets); everything that links `target` sees it too.
function(zelvora_patch_header target header patch)
    get_filename_component(name "${patch}" NAME_WE)
    set(include_dir "${CMAKE_BINARY_DIR}/juce_patched/${name}")
    _zelvora_apply_patches("${JUCE_MODULES_DIR}/${header}" "${include_dir}/${header}" ${patch})
    target_include_directories(${target} BEFORE PUBLIC "${include_dir}")
endfunction()

# The framework's VST3 host scans a flag word for every 32 of the plug-in's parameters in every block,
# each with a locked exchange; with the 2 080 MIDI-controller parameters of a JUCE plug-in that scan
# is the largest single cost of rendering from the shell. The patched header skips the words that are
# clear. `target` compiles the framework's hosting code; only the render command's host gets it.
function(zelvora_patch_flag_cache target)
    zelvora_patch_header(${target} juce_audio_processors_headless/utilities/juce_FlagCache.h flag-cache-idle-words.patch)
endfunction()

# What the LV2 client reads from a host's atoms.
function(zelvora_patch_lv2_numbers target)
    zelvora_patch_header(${target} juce_audio_processors_headless/format_types/juce_LV2Common.h lv2-numbers-that-fit.patch)
endfunction()
