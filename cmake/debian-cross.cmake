# Cross-compiles for another Debian architecture with Debian's cross compiler
# for it (g++-aarch64-linux-gnu, g++-i686-linux-gnu, g++-s390x-linux-gnu),
# against a sysroot that holds that architecture's own packages unpacked
# (libsdl2-dev and what it depends on; scripts/lib/sysroot.sh makes one):
#   cmake -S . -B build/arm64 -DCMAKE_TOOLCHAIN_FILE=cmake/debian-cross.cmake \
#         -DQUORVEL3_ARCH=arm64 -DQUORVEL3_SYSROOT=/path/to/sysroot-arm64
# Programs built so run on that architecture, or under qemu-user with
# -L /path/to/sysroot-arm64.
set(CMAKE_SYSTEM_NAME Linux)

# CMake reads this file again for each check it compiles; these two go with it.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES QUORVEL3_ARCH QUORVEL3_SYSROOT)
if(NOT QUORVEL3_ARCH OR NOT QUORVEL3_SYSROOT)
  message(FATAL_ERROR "debian-cross.cmake: set QUORVEL3_ARCH (arm64, i386, s390x) and QUORVEL3_SYSROOT")
endif()

# Debian's name of the architecture, its GNU triplet (the compiler's prefix
# and the libraries' folder) and CMake's name of the processor.
if(QUORVEL3_ARCH STREQUAL "arm64")
  set(QUORVEL3_TRIPLET aarch64-linux-gnu)
  set(CMAKE_SYSTEM_PROCESSOR aarch64)
elseif(QUORVEL3_ARCH STREQUAL "i386")
  set(QUORVEL3_TRIPLET i686-linux-gnu)
  set(QUORVEL3_LIBDIR i386-linux-gnu)
  set(CMAKE_SYSTEM_PROCESSOR i686)
elseif(QUORVEL3_ARCH STREQUAL "s390x")
  set(QUORVEL3_TRIPLET s390x-linux-gnu)
  set(CMAKE_SYSTEM_PROCESSOR s390x)
else()
  message(FATAL_ERROR "debian-cross.cmake: no such architecture: ${QUORVEL3_ARCH}")
endif()
if(NOT QUORVEL3_LIBDIR)
  set(QUORVEL3_LIBDIR ${QUORVEL3_TRIPLET})
endif()

set(CMAKE_C_COMPILER ${QUORVEL3_TRIPLET}-gcc)
set(CMAKE_CXX_COMPILER ${QUORVEL3_TRIPLET}-g++)
# The compiler keeps its own C++ headers; the C library, SDL and the rest
# come from the sysroot, headers, libraries and CMake packages alike.
set(CMAKE_SYSROOT ${QUORVEL3_SYSROOT})
set(CMAKE_LIBRARY_ARCHITECTURE ${QUORVEL3_LIBDIR})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
