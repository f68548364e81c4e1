# Sanitizer and fuzzing builds instrument everything, JUCE included, so that a fault found inside the
# framework is reported where it happens.
set(ZELVORA_SANITIZERS "" CACHE STRING "Sanitizers for the whole build: address,undefined or thread")
option(ZELVORA_FUZZ "Build the libFuzzer targets (clang only)" OFF)

if(ZELVORA_SANITIZERS)
    add_compile_options(-fsanitize=${ZELVORA_SANITIZERS} -fno-omit-frame-pointer -fno-sanitize-recover=all)
    add_link_options(-fsanitize=${ZELVORA_SANITIZERS})
endif()

if(ZELVORA_FUZZ)
    if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
        message(FATAL_ERROR "ZELVORA_FUZZ needs clang (libFuzzer)")
    endif()
    add_compile_options(-fsanitize=fuzzer-no-link)
endif()
