# Cross build for 64-bit Windows with Debian's MinGW-w64, run under Wine:
#   cmake -S . -B build-windows -G Ninja --toolchain cmake/mingw-w64-x86_64.cmake
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(QV_MINGW_TRIPLET x86_64-w64-mingw32)
# The posix thread model: the win32 one has no std::mutex or std::thread.
set(CMAKE_C_COMPILER ${QV_MINGW_TRIPLET}-gcc-posix)
set(CMAKE_CXX_COMPILER ${QV_MINGW_TRIPLET}-g++-posix)
set(CMAKE_RC_COMPILER ${QV_MINGW_TRIPLET}-windres)

# Look for the target's headers and libraries only in the MinGW-w64 root, and for programs only
# on the build machine: the host's Qt, libcurl or /usr/include must never reach the target.
set(CMAKE_FIND_ROOT_PATH /usr/${QV_MINGW_TRIPLET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# libgcc, libstdc++ and winpthread linked in, so that a program imports only Windows' own DLLs
# and runs from a folder that holds nothing else.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")

# ctest runs every test program under Wine (through wine_run.sh, which keeps Wine's lingering
# processes off ctest's pipes); the build's CMakeLists gives the tests their prefix.
find_program(QV_WINE NAMES wine REQUIRED)
set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_CURRENT_LIST_DIR}/wine_run.sh ${QV_WINE})
