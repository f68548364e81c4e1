# Debian's hardening (fortified C library calls, stack protector, full RELRO, PIE) on everything the
# build makes, as Debian builds its own packages, with the flags dpkg-buildflags gives for the target's
# architecture. Only the hardening is taken: Debian's -O2 and -g would change what the build type
# compiles, and with it the samples that the bit-exactness tests hold to.

# The Debian architecture the build is for: its flags are the ones that apply, and the package's name
# carries it.
if(CMAKE_CROSSCOMPILING)
    execute_process(COMMAND dpkg-architecture -t "${CMAKE_LIBRARY_ARCHITECTURE}" -q DEB_HOST_ARCH
                    OUTPUT_VARIABLE ZELVORA_DEBIAN_ARCH OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET COMMAND_ERROR_IS_FATAL ANY)
else()
    execute_process(COMMAND dpkg --print-architecture OUTPUT_VARIABLE ZELVORA_DEBIAN_ARCH OUTPUT_STRIP_TRAILING_WHITESPACE)
endif()

option(ZELVORA_HARDENING "Build with Debian's hardening flags (from dpkg-buildflags)" ON)
if(NOT ZELVORA_HARDENING)
    return()
endif()
find_program(ZELVORA_DPKG_BUILDFLAGS dpkg-buildflags DOC "Debian's build flags (Debian: dpkg-dev)")
if(NOT ZELVORA_DPKG_BUILDFLAGS)
    message(WARNING "dpkg-buildflags not found: built without Debian's hardening (install dpkg-dev)")
    return()
endif()

# Fortify needs optimisation, and gets in the way of AddressSanitizer's own checks.
set(_features hardening=+all)
if(ZELVORA_SANITIZERS OR NOT CMAKE_BUILD_TYPE MATCHES "^(Release|RelWithDebInfo|MinSizeRel)$")
    string(APPEND _features ",-fortify")
endif()

function(_zelvora_debian_flags out flag features)
    execute_process(COMMAND "${CMAKE_COMMAND}" -E env "DEB_HOST_ARCH=${ZELVORA_DEBIAN_ARCH}"
                            "DEB_BUILD_MAINT_OPTIONS=${features}" "${ZELVORA_DPKG_BUILDFLAGS}" --get ${flag}
                    OUTPUT_VARIABLE _value OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
    separate_arguments(_value UNIX_COMMAND "${_value}")
    set(${out} "${_value}" PARENT_SCOPE)
endfunction()

# What the hardening adds: Debian's flags with it, less those without it.
foreach(_flag IN ITEMS CPPFLAGS CFLAGS CXXFLAGS LDFLAGS)
    _zelvora_debian_flags(_hardening_${_flag} ${_flag} "${_features}")
    _zelvora_debian_flags(_plain ${_flag} hardening=-all)
    if(_plain)
        list(REMOVE_ITEM _hardening_${_flag} ${_plain})
    endif()
endforeach()
set(_shown ${_hardening_CPPFLAGS} ${_hardening_CXXFLAGS} "linked with" ${_hardening_LDFLAGS})
list(JOIN _shown " " _shown)
message(STATUS "Debian's hardening (${_features}): ${_shown}")
add_compile_options(${_hardening_CPPFLAGS}
                    "$<$<COMPILE_LANGUAGE:C>:${_hardening_CFLAGS}>"
                    "$<$<COMPILE_LANGUAGE:CXX>:${_hardening_CXXFLAGS}>")
add_link_options(${_hardening_LDFLAGS})

# Debian's compilers make executables position-independent by default, so dpkg-buildflags names no
# flag for it; stated here, it holds with any compiler.
set(CMAKE_POSITION_INDEPENDENT_CODE ON)
include(CheckPIESupported)
check_pie_supported()
