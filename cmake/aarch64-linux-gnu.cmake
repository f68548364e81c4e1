# Cross build for 64-bit Arm Linux on an x86-64 Debian machine, with Debian's cross compiler and the
# arm64 -dev packages installed beside the native ones (scripts/setup.sh --aarch64). GCC by default;
# pass -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ for clang. The programs built here run
# on the build machine through qemu, so ctest and test discovery work as in a native build.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)

set(ZELVORA_TARGET_TRIPLE aarch64-linux-gnu)

if(NOT CMAKE_C_COMPILER)
    set(CMAKE_C_COMPILER ${ZELVORA_TARGET_TRIPLE}-gcc)
endif()
if(NOT CMAKE_CXX_COMPILER)
    set(CMAKE_CXX_COMPILER ${ZELVORA_TARGET_TRIPLE}-g++)
endif()
# Read by clang only; a GCC cross compiler knows its target.
set(CMAKE_C_COMPILER_TARGET ${ZELVORA_TARGET_TRIPLE})
set(CMAKE_CXX_COMPILER_TARGET ${ZELVORA_TARGET_TRIPLE})

# Multiarch: the arm64 libraries live in /usr/lib/aarch64-linux-gnu next to the native ones, so there
# is no sysroot; pkg-config only has to read the arm64 .pc files.
set(ENV{PKG_CONFIG_LIBDIR} "/usr/lib/${ZELVORA_TARGET_TRIPLE}/pkgconfig:/usr/share/pkgconfig")
set(ENV{PKG_CONFIG_PATH} "")

find_program(ZELVORA_QEMU_AARCH64 NAMES qemu-aarch64-static qemu-aarch64 REQUIRED)
set(CMAKE_CROSSCOMPILING_EMULATOR "${ZELVORA_QEMU_AARCH64}")
