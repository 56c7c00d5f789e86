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
