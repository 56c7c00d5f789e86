# The crossing between UTF-8 and UTF-16 and the system's words for an error code, which every
# Windows implementation uses, and the program's own folder.
list(APPEND QV_WINDOWS_SOURCES
  platform/windows/program_folder_windows.cpp
  platform/windows/system_error_text.cpp
  platform/windows/wide_text.cpp
)
list(APPEND QV_WINDOWS_TESTS tests/windows/wide_text_test.cpp)
