# Cross-compiling for 64-bit Windows with Debian's MinGW-w64 (package
# g++-mingw-w64-x86-64-posix; the posix thread model gives std::thread).
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(LINKWACHT_MINGW_PREFIX x86_64-w64-mingw32)

find_program(CMAKE_C_COMPILER NAMES ${LINKWACHT_MINGW_PREFIX}-gcc-posix ${LINKWACHT_MINGW_PREFIX}-gcc REQUIRED)
find_program(CMAKE_CXX_COMPILER NAMES ${LINKWACHT_MINGW_PREFIX}-g++-posix ${LINKWACHT_MINGW_PREFIX}-g++ REQUIRED)
find_program(CMAKE_RC_COMPILER NAMES ${LINKWACHT_MINGW_PREFIX}-windres)

# A prefix given on the command line (-DCMAKE_FIND_ROOT_PATH=<the prefix of
# scripts/build-windows-deps>) is searched first, MinGW's own folder after it.
list(APPEND CMAKE_FIND_ROOT_PATH /usr/${LINKWACHT_MINGW_PREFIX})
list(REMOVE_DUPLICATES CMAKE_FIND_ROOT_PATH)
# The checks' inner projects read this file again: they get the same roots
# (else they would reset pkg-config's folders below to MinGW's alone).
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES CMAKE_FIND_ROOT_PATH)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# pkg-config reads only the .pc files of those prefixes, never the build
# machine's own (their Linux include folders would shadow MinGW's headers).
set(LINKWACHT_PKG_CONFIG_LIBDIR "")
foreach(root IN LISTS CMAKE_FIND_ROOT_PATH)
  list(APPEND LINKWACHT_PKG_CONFIG_LIBDIR "${root}/lib/pkgconfig" "${root}/share/pkgconfig")
endforeach()
string(REPLACE ";" ":" LINKWACHT_PKG_CONFIG_LIBDIR "${LINKWACHT_PKG_CONFIG_LIBDIR}")
set(ENV{PKG_CONFIG_LIBDIR} "${LINKWACHT_PKG_CONFIG_LIBDIR}")
set(ENV{PKG_CONFIG_PATH} "")
