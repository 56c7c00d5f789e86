# QVLauncher.exe: the program's behaviour (cmake/program_sources.cmake) over the Windows
# implementations of the ports, with the program's resources and its wWinMain entry.
option(QV_WINDOWS_PROGRAM "Build QVLauncher.exe" ON)
if(QV_WINDOWS_PROGRAM)
  set(qv_program_files ${QV_PROGRAM_SOURCES} ${QV_PROGRAM_RUN_SOURCE}
                       platform/windows/program_entry_windows.cpp)
  list(TRANSFORM qv_program_files PREPEND ${CMAKE_SOURCE_DIR}/)
  add_executable(QVLauncher WIN32 ${qv_program_files})
  # The program keeps its file name everywhere: later runs find and restart it by it.
  set_target_properties(QVLauncher PROPERTIES OUTPUT_NAME QVLauncher SUFFIX ".exe")
  # WIN32 above: the GUI subsystem (-mwindows); qv_unicode_entry: wWinMain; the toolchain links
  # statically. qvwindows is made after the facility files are read, which CMake allows here.
  target_link_libraries(QVLauncher PRIVATE qv_program_resources qvwindows qv_unicode_entry
                                           qv_listing_root nlohmann_json::nlohmann_json)
  # MinGW-w64's g++ 12 at -O3 sees an overlapping memcpy in "literal" + std::string that is
  # none (GCC bug 105651); the Linux builds keep -Wrestrict on the same sources.
  target_compile_options(QVLauncher PRIVATE -Wno-restrict)
  # Shipped without its symbols: a player's download is the program alone.
  target_link_options(QVLauncher PRIVATE -s)
endif()

# The program with a root of the test's own instead of the built-in one, for
# tests/windows/root_trust_windows.sh, which makes bin/root-test-keys/root.1.json first (with the
# Linux build's qvpublish) and then builds this target.
if(QV_WINDOWS_PROGRAM AND QV_BUILD_TESTS)
  set(qv_test_root_file ${QV_BIN_DIR}/root-test-keys/root.1.json)
  set(qv_test_root_source ${CMAKE_BINARY_DIR}/generated/test_root.cpp)
  add_custom_command(OUTPUT ${qv_test_root_source}
    COMMAND ${CMAKE_COMMAND} -DQV_ROOT_FILE=${qv_test_root_file}
            -DQV_ROOT_SOURCE=${qv_test_root_source}
            -P ${CMAKE_SOURCE_DIR}/cmake/embed_listing_root.cmake
    DEPENDS ${qv_test_root_file} ${CMAKE_SOURCE_DIR}/cmake/embed_listing_root.cmake)
  add_executable(QVLauncherRootTest WIN32 EXCLUDE_FROM_ALL ${qv_program_files}
                                    ${qv_test_root_source})
  set_target_properties(QVLauncherRootTest PROPERTIES OUTPUT_NAME QVLauncher SUFFIX ".exe"
                        RUNTIME_OUTPUT_DIRECTORY ${QV_BIN_DIR}/QVLauncherRootTest)
  target_link_libraries(QVLauncherRootTest PRIVATE qv_program_resources qvwindows qv_unicode_entry
                                                   nlohmann_json::nlohmann_json)
  target_compile_options(QVLauncherRootTest PRIVATE -Wno-restrict)
endif()
