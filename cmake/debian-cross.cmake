# Cross-compiles for another Debian architecture ARCH with Debian's cross
# compiler for it (g++-TRIPLET, TRIPLET being ARCH's GNU type), against a
# sysroot that holds that architecture's own packages unpacked (libsdl2-dev
# and what it depends on; scripts/lib/sysroot.sh makes one, and lists the
# architectures tested):
#   cmake --preset cross -B build/arches/ARCH \
#         -DQUORVEL3_ARCH=ARCH -DQUORVEL3_SYSROOT=/path/to/sysroot-ARCH
# Programs built so run on that architecture, or under qemu-user with
# -L /path/to/sysroot-ARCH.
set(CMAKE_SYSTEM_NAME Linux)

# CMake reads this file again for each check it compiles; these two go with it.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES QUORVEL3_ARCH QUORVEL3_SYSROOT)
if(NOT QUORVEL3_ARCH OR NOT QUORVEL3_SYSROOT)
  message(FATAL_ERROR "debian-cross.cmake: set QUORVEL3_ARCH (the name of a Debian architecture) and QUORVEL3_SYSROOT")
endif()

# The architecture's GNU triplet (the compiler's prefix), the folder of its
# libraries and CMake's name of its processor, from dpkg's own table.
function(quorvel3_dpkg_arch variable query)
  execute_process(COMMAND dpkg-architecture -a ${QUORVEL3_ARCH} -q ${query}
                  OUTPUT_VARIABLE value OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET
                  RESULT_VARIABLE failed)
  if(failed OR value STREQUAL "")
    message(FATAL_ERROR "debian-cross.cmake: dpkg-architecture (dpkg-dev) knows no architecture ${QUORVEL3_ARCH}")
  endif()
  set(${variable} ${value} PARENT_SCOPE)
endfunction()
quorvel3_dpkg_arch(QUORVEL3_TRIPLET DEB_HOST_GNU_TYPE)
quorvel3_dpkg_arch(QUORVEL3_LIBDIR DEB_HOST_MULTIARCH)
quorvel3_dpkg_arch(CMAKE_SYSTEM_PROCESSOR DEB_HOST_GNU_CPU)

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

# The C library's version of a folder of headers, from its features.h.
function(quorvel3_glibc_minor variable include_dir)
  set(minor 0)
  if(EXISTS ${include_dir}/features.h)
    file(STRINGS ${include_dir}/features.h line REGEX "^#define[ \t]+__GLIBC_MINOR__[ \t]+[0-9]+")
    string(REGEX REPLACE ".*[ \t]([0-9]+)$" "\\1" minor "${line}")
  endif()
  set(${variable} ${minor} PARENT_SCOPE)
endfunction()
# The cross compiler links against its own C library first (Debian's
# libc6-dev-ARCH-cross, /usr/TRIPLET) and the sysroot's after. A sysroot of a
# later release than the cross compiler's holds a newer one, which its
# libraries need (Debian 13's SDL calls __isoc23_strtoull@GLIBC_2.38, which
# Debian 12's cross C library lacks): its library folder then comes first.
# Where the cross compiler's is the newer, it stays first, as its own C++
# runtime needs it. A newer toolchain's static libraries can hold what an
# older linker cannot read (Debian 12's riscv64 linker dies on the
# R_RISCV_SET_ULEB128 relocations of Debian 13's libgtest.a): GoogleTest is
# then built here from the source the sysroot's libgtest-dev ships.
quorvel3_glibc_minor(sysroot_glibc ${CMAKE_SYSROOT}/usr/include)
quorvel3_glibc_minor(cross_glibc /usr/${QUORVEL3_TRIPLET}/include)
if(sysroot_glibc GREATER cross_glibc)
  foreach(kind EXE SHARED MODULE)
    set(CMAKE_${kind}_LINKER_FLAGS_INIT "-L${CMAKE_SYSROOT}/usr/lib/${QUORVEL3_LIBDIR}")
  endforeach()
  set(QUORVEL3_GTEST_SOURCE ${CMAKE_SYSROOT}/usr/src/googletest)
endif()
