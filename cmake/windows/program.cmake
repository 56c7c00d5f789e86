# QVLauncher.exe: the launch sequence (cmake/layers.cmake) over the Windows implementations of
# the ports, with the program's resources and its wWinMain entry.
option(QV_WINDOWS_PROGRAM "Build QVLauncher.exe" ON)
if(QV_WINDOWS_PROGRAM)
  add_executable(QVLauncher WIN32 ${CMAKE_SOURCE_DIR}/${QV_PROGRAM_ENTRY_SOURCE})
  qv_check_layer_includes(QVLauncher OWNS program SEES platform update services launch program)
  # The program keeps its file name everywhere: later runs find and restart it by it.
  set_target_properties(QVLauncher PROPERTIES OUTPUT_NAME QVLauncher SUFFIX ".exe")
  # WIN32 above: the GUI subsystem (-mwindows); qv_unicode_entry: wWinMain; the toolchain links
  # statically.
  target_link_libraries(QVLauncher PRIVATE qv_program_resources qv_launch qv_ports qv_unicode_entry)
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
  # Its own root comes before the built-in one, which the linker then leaves out.
  add_executable(QVLauncherRootTest WIN32 EXCLUDE_FROM_ALL ${CMAKE_SOURCE_DIR}/${QV_PROGRAM_ENTRY_SOURCE}
                                    ${qv_test_root_source})
  set_target_properties(QVLauncherRootTest PROPERTIES OUTPUT_NAME QVLauncher SUFFIX ".exe"
                        RUNTIME_OUTPUT_DIRECTORY ${QV_BIN_DIR}/QVLauncherRootTest)
  target_include_directories(QVLauncherRootTest PRIVATE ${CMAKE_SOURCE_DIR})
  target_link_libraries(QVLauncherRootTest PRIVATE qv_program_resources qv_launch qv_ports
                                                   qv_unicode_entry)
endif()
