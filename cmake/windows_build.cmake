# Pieces of the Windows cross build that the toolchain file cannot hold (they are targets).

if(NOT CMAKE_CROSSCOMPILING)
  message(FATAL_ERROR "The Windows build is made with cmake/mingw-w64-x86_64.cmake")
endif()

# A program whose entry is wmain or wWinMain links this, so that it gets its command line as
# UTF-16 text (a folder or argument outside the ANSI code page survives).
add_library(qv_unicode_entry INTERFACE)
target_link_options(qv_unicode_entry INTERFACE -municode)

# The tests' own programs and benchmarks name their helpers from the repository's root; the
# layers never see it.
add_library(qv_source_tree INTERFACE)
target_include_directories(qv_source_tree INTERFACE ${CMAKE_SOURCE_DIR})

# nlohmann-json is header-only, and Debian ships it for the build machine: the target gets a
# copy of its headers alone, because the host's /usr/include must never be on the target's
# include path (its C library headers would shadow MinGW's).
set(qv_json_headers ${CMAKE_BINARY_DIR}/target-headers)
file(COPY /usr/include/nlohmann DESTINATION ${qv_json_headers})
add_library(nlohmann_json::nlohmann_json INTERFACE IMPORTED GLOBAL)
set_target_properties(nlohmann_json::nlohmann_json PROPERTIES
  INTERFACE_INCLUDE_DIRECTORIES ${qv_json_headers}
  INTERFACE_SYSTEM_INCLUDE_DIRECTORIES ${qv_json_headers})

# MinGW-w64's g++ 12 at -O2 warns of "maybe uninitialized" std::string members inside tables of
# aggregates that are fully initialised (the tests' case tables); the Linux g++ and clang
# builds keep the warning, so a real case is still caught there.
target_compile_options(qv_options INTERFACE -Wno-maybe-uninitialized)

# Every player downloads the program: -O2, as -O3 makes it larger and not noticeably faster,
# and sections that the linker drops when nothing reaches them.
target_compile_options(qv_options INTERFACE $<$<CONFIG:Release>:-O2> -ffunction-sections
                                            -fdata-sections)
target_link_options(qv_options INTERFACE -Wl,--gc-sections)
