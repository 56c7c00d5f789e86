# Files and folders, and the small system facilities: the environment, the working folder, the
# clocks, the program's arguments, the claim on the game folder and the library preload.
list(APPEND QV_WINDOWS_SOURCES
  platform/windows/c_file_windows.cpp
  platform/windows/environment_entries.cpp
  platform/windows/environment_windows.cpp
  platform/windows/file_entry_windows.cpp
  platform/windows/file_mode_windows.cpp
  platform/windows/file_paths_windows.cpp
  platform/windows/file_reader_windows.cpp
  platform/windows/files_support.cpp
  platform/windows/folder_lock_windows.cpp
  platform/windows/folder_mutex_name.cpp
  platform/windows/in_use_retry_windows.cpp
  platform/windows/library_preload_windows.cpp
  platform/windows/local_time_windows.cpp
  platform/windows/new_file_windows.cpp
  platform/windows/replacing_file_windows.cpp
  platform/windows/system_time_windows.cpp
  platform/windows/working_folder_windows.cpp
  platform/windows/writeback_windows.cpp
)
list(APPEND QV_WINDOWS_LIBRARIES shell32)
list(APPEND QV_WINDOWS_TESTS
  tests/windows/files_c_file_test.cpp
  tests/windows/files_paths_test.cpp
  tests/windows/files_writing_test.cpp
  tests/windows/files_system_test.cpp
)
