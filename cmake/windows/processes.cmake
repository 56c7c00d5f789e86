# Process control: the process table, holding and ending a process, starting a detached program
# and running a helper to its end.
# advapi32: the tokens' users; shell32: ShellExecuteEx.
list(APPEND QV_WINDOWS_LIBRARIES advapi32 shell32)
list(APPEND QV_WINDOWS_TESTS tests/windows/process_control_test.cpp)
set(QV_WINDOWS_TEST_LAYER_process_control_test qv_behaviour)

if(QV_BUILD_TESTS)
  # The program the process tests start, find and end, built next to them in bin/.
  add_executable(qv_process_standin ${CMAKE_SOURCE_DIR}/tests/windows/standin_main.cpp)
  target_link_libraries(qv_process_standin PRIVATE qv_ports qv_unicode_entry qv_source_tree)
  # The test's target is made later, in tests/; the dependency is added once it exists.
  cmake_language(DEFER DIRECTORY ${CMAKE_SOURCE_DIR}
                 CALL add_dependencies process_control_test qv_process_standin)
endif()
