# The installer's end-to-end run (tests/windows/installer_e2e_windows.sh): a tool that reads a
# shortcut's target and working folder, and one that asks WinVerifyTrust about a signature.
if(QV_BUILD_TESTS)
  add_executable(qv_shortcut_info ${CMAKE_SOURCE_DIR}/tests/windows/shortcut_info_tool.cpp)
  target_link_libraries(qv_shortcut_info PRIVATE qv_ports qv_unicode_entry qv_source_tree ole32 uuid)
  add_executable(qv_authenticode_check
                 ${CMAKE_SOURCE_DIR}/tests/windows/authenticode_check_tool.cpp)
  target_link_libraries(qv_authenticode_check PRIVATE qv_ports qv_unicode_entry qv_source_tree wintrust)
endif()
if(QV_BUILD_TESTS)
  add_executable(qv_wait_tool ${CMAKE_SOURCE_DIR}/tests/windows/wait_tool.cpp)
  target_link_libraries(qv_wait_tool PRIVATE qv_options qv_unicode_entry qv_source_tree)
endif()
