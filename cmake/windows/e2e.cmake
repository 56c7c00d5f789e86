# The helpers of the end-to-end runs under Wine and the Windows demo: a stand-in main launcher,
# a tool that trusts the test CA in a prefix, and a model of a virus scanner holding a file.
if(QV_BUILD_TESTS)
  add_executable(qv_e2e_main_standin ${CMAKE_SOURCE_DIR}/tests/windows/e2e_main_standin.cpp)
  target_link_libraries(qv_e2e_main_standin PRIVATE qv_ports qv_unicode_entry qv_source_tree)
  add_executable(qv_trust_ca ${CMAKE_SOURCE_DIR}/tests/windows/trust_ca_tool.cpp)
  target_link_libraries(qv_trust_ca PRIVATE crypt32 qv_unicode_entry qv_source_tree)
  add_executable(qv_scanner_model ${CMAKE_SOURCE_DIR}/tests/windows/scanner_model.cpp)
  target_link_libraries(qv_scanner_model PRIVATE qv_unicode_entry qv_source_tree)
  # Asks the launcher's window whether it is served (WM_NULL, IsHungAppWindow) and how full
  # its progress bar is drawn, from beside it.
  add_executable(qv_window_probe ${CMAKE_SOURCE_DIR}/tests/windows/window_probe_windows.cpp)
  target_link_libraries(qv_window_probe PRIVATE user32 gdi32 qv_unicode_entry qv_source_tree)
endif()
