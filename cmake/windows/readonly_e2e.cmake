# The end-to-end run of QVLauncher.exe under Wine in a game folder its player cannot write to
# (tests/windows/readonly_e2e_windows.sh): a tool that reads the message of a box shown.
if(QV_BUILD_TESTS)
  add_executable(qv_box_text ${CMAKE_SOURCE_DIR}/tests/windows/box_text_tool.cpp)
  target_link_libraries(qv_box_text PRIVATE qv_ports qv_unicode_entry qv_source_tree)
endif()
