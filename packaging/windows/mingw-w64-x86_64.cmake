# SPDX-License-Identifier: MIT
# CMake toolchain file for 64-bit Windows programs built on Debian with mingw-w64
# (g++-mingw-w64-x86-64): cmake -DCMAKE_TOOLCHAIN_FILE=this-file ...
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(FILTERS_MINGW_HOST x86_64-w64-mingw32)

# The win32 thread model, so that nothing needs libwinpthread; the plain names are the
# alternatives' default and stand in where the suffixed ones are missing.
find_program(CMAKE_C_COMPILER NAMES ${FILTERS_MINGW_HOST}-gcc-win32 ${FILTERS_MINGW_HOST}-gcc)
find_program(CMAKE_CXX_COMPILER NAMES ${FILTERS_MINGW_HOST}-g++-win32 ${FILTERS_MINGW_HOST}-g++)
find_program(CMAKE_RC_COMPILER NAMES ${FILTERS_MINGW_HOST}-windres)
if(NOT CMAKE_CXX_COMPILER OR NOT CMAKE_C_COMPILER OR NOT CMAKE_RC_COMPILER)
  message(FATAL_ERROR "No mingw-w64 compiler for ${FILTERS_MINGW_HOST}: apt-get install -y g++-mingw-w64-x86-64")
endif()

# Headers and libraries come from the mingw-w64 tree and from prefixes named in CMAKE_PREFIX_PATH
# or CMAKE_FIND_ROOT_PATH (freeglut built for Windows), never from the build machine's own /usr.
list(APPEND CMAKE_FIND_ROOT_PATH /usr/${FILTERS_MINGW_HOST})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Whatever runs a built test program on this machine.
find_program(FILTERS_WINE NAMES wine)
if(FILTERS_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${FILTERS_WINE})
endif()
