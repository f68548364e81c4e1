# The framework's VST3 client reads its own trailer from the state a host hands back before the
# plug-in sees any of it, trusting the trailer's size field and contents: a damaged or hostile
# project makes it read far outside the block, allocate without bound or recurse without limit,
# and takes the host down. The client is compiled from a patched copy that checks the size and
# reads back only the bytes it writes itself.
set(_client "${JUCE_MODULES_DIR}/juce_audio_plugin_client/juce_audio_plugin_client_VST3.cpp")
set(_patch "${CMAKE_CURRENT_LIST_DIR}/patches/vst3-client-state-trailer.patch")
set(_patched "${CMAKE_BINARY_DIR}/juce_patched/juce_audio_plugin_client_VST3.cpp")

file(MAKE_DIRECTORY "${CMAKE_BINARY_DIR}/juce_patched")
execute_process(COMMAND patch --quiet --force --output=${_patched} ${_client} ${_patch}
                RESULT_VARIABLE _patch_result OUTPUT_VARIABLE _patch_output ERROR_VARIABLE _patch_output)
if(NOT _patch_result EQUAL 0)
    message(FATAL_ERROR "The VST3 client's state patch does not apply to ${_client}:\n${_patch_output}")
endif()
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${_client}" "${_patch}")

get_target_property(_sources juce_audio_plugin_client_VST3 INTERFACE_SOURCES)
list(TRANSFORM _sources REPLACE ".*/juce_audio_plugin_client_VST3\\.cpp$" "${_patched}")
if(NOT _patched IN_LIST _sources)
    message(FATAL_ERROR "The framework's VST3 client source was not found in juce_audio_plugin_client_VST3")
endif()
set_property(TARGET juce_audio_plugin_client_VST3 PROPERTY INTERFACE_SOURCES "${_sources}")
