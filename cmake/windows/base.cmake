# The crossing between UTF-8 and UTF-16 that every Windows implementation uses, and the
# program's own folder.
list(APPEND QV_WINDOWS_TESTS tests/windows/wide_text_test.cpp)
