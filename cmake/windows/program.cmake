# QVLauncher.exe: the program's behaviour (cmake/program_sources.cmake) over the Windows
# implementations of the ports, with the program's resources and its wWinMain entry.
option(QV_WINDOWS_PROGRAM "Build QVLauncher.exe" ON)
if(QV_WINDOWS_PROGRAM)
  set(qv_program_files ${QV_PROGRAM_SOURCES} ${QV_PROGRAM_RUN_SOURCE}
                       program/program_entry_windows.cpp)
  list(TRANSFORM qv_program_files PREPEND ${CMAKE_SOURCE_DIR}/)
  add_executable(QVLauncher WIN32 ${qv_program_files})
  # The program keeps its file name everywhere: later runs find and restart it by it.
  set_target_properties(QVLauncher PROPERTIES OUTPUT_NAME QVLauncher SUFFIX ".exe")
  # WIN32 above: the GUI subsystem (-mwindows); qv_unicode_entry: wWinMain; the toolchain links
  # statically. qvwindows is made after the facility files are read, which CMake allows here.
  target_link_libraries(QVLauncher PRIVATE qv_program_resources qvwindows qv_unicode_entry)
  # MinGW-w64's g++ 12 at -O3 sees an overlapping memcpy in "literal" + std::string that is
  # none (GCC bug 105651); the Linux builds keep -Wrestrict on the same sources.
  target_compile_options(QVLauncher PRIVATE -Wno-restrict)
  # Shipped without its symbols: a player's download is the program alone.
  target_link_options(QVLauncher PRIVATE -s)
endif()
