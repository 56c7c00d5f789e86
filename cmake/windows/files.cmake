# Files and folders, and the small system facilities: the environment, the working folder, the
# clocks, the program's arguments, the claim on the game folder and the library preload.
list(APPEND QV_WINDOWS_LIBRARIES shell32)
list(APPEND QV_WINDOWS_TESTS
  tests/windows/files_c_file_test.cpp
  tests/windows/files_paths_test.cpp
  tests/windows/files_writing_test.cpp
  tests/windows/files_system_test.cpp
)
