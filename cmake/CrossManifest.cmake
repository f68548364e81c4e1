# JUCE writes the bundle's moduleinfo.json with a helper that it configures as a separate native
# project and runs on the build machine. In a cross build that helper must be a program for the target
# CPU, built with the whole cross toolchain (a nested project only gets the compiler's path, which is
# not enough for clang), and run through the emulator. This replaces JUCE's internal function of the
# same name (JUCEUtils.cmake, JUCE 9.0.4) for cross builds only; it keeps its signature.
if(NOT CMAKE_CROSSCOMPILING)
    return()
endif()
if(NOT CMAKE_CROSSCOMPILING_EMULATOR)
    message(FATAL_ERROR "A cross build needs CMAKE_CROSSCOMPILING_EMULATOR to write the VST3 moduleinfo.json")
endif()

function(_juce_add_vst3_manifest_helper_target shared_code_target out_target out_executable_path)
    set(helper ${shared_code_target}_vst3_helper)
    if(TARGET ${helper})
        return()
    endif()

    get_target_property(module_path juce::juce_audio_plugin_client INTERFACE_JUCE_MODULE_PATH)
    add_executable(${helper} EXCLUDE_FROM_ALL
        "${module_path}/juce_audio_plugin_client/VST3/juce_VST3ManifestHelper.cpp")
    target_compile_definitions(${helper} PRIVATE $<TARGET_PROPERTY:${shared_code_target},COMPILE_DEFINITIONS>)
    target_include_directories(${helper} PRIVATE $<TARGET_PROPERTY:${shared_code_target},INCLUDE_DIRECTORIES>)
    target_compile_features(${helper} PRIVATE cxx_std_17)

    # JUCE runs the path it is given with the manifest as standard output.
    set(launcher "${CMAKE_BINARY_DIR}/vst3_helpers/${helper}")
    list(JOIN CMAKE_CROSSCOMPILING_EMULATOR "\" \"" emulator)
    file(GENERATE OUTPUT "${launcher}"
         CONTENT "#!/bin/sh\nexec \"${emulator}\" \"$<TARGET_FILE:${helper}>\" \"$@\"\n"
         FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

    set(${out_target} ${helper} PARENT_SCOPE)
    set(${out_executable_path} "${launcher}" PARENT_SCOPE)
endfunction()
