# The crossing between UTF-8 and UTF-16 that every Windows implementation uses, and the
# program's own folder.
list(APPEND QV_WINDOWS_SOURCES
  platform/windows/program_folder_windows.cpp
  platform/windows/wide_text.cpp
)
list(APPEND QV_WINDOWS_TESTS tests/windows/wide_text_test.cpp)
