# The splash window: a layered Win32 window that draws its pictures, labels and progress bar
# itself, at the monitor's DPI, with the embedded Carlito standing in for a missing Calibri.
# The corner request comes once the window has painted: dwmapi loads then (delay_load.cmake).
qv_delay_loaded_libraries(QV_WINDOWS_LIBRARIES dwmapi)
list(APPEND QV_WINDOWS_LIBRARIES gdi32 user32)
list(APPEND QV_WINDOWS_TESTS tests/windows/splash_window_test.cpp)

# A window needs a display, and Wine has none headless: this one test runs under Xvfb (on a
# desktop of its own, see the test), the others stay headless. Set once the tests exist.
find_program(QV_XVFB_RUN xvfb-run REQUIRED)
function(qv_splash_window_test_on_display)
  if(TARGET splash_window_test)
    set_property(TARGET splash_window_test PROPERTY CROSSCOMPILING_EMULATOR
                 ${QV_XVFB_RUN} -a ${CMAKE_SOURCE_DIR}/cmake/wine_run.sh ${QV_WINE})
  endif()
endfunction()
cmake_language(DEFER CALL qv_splash_window_test_on_display)

# Shows the splash with the launcher's layout and writes a screenshot of it
# (tests/windows/window_snapshots.sh takes them under Xvfb at 96 and 192 DPI).
add_executable(window_snapshot_windows ${CMAKE_SOURCE_DIR}/tests/windows/window_snapshot_windows.cpp)
target_link_libraries(window_snapshot_windows PRIVATE qv_ports qv_unicode_entry qv_source_tree)
