# The tests of the crossing between UTF-8 and UTF-16 that every Windows implementation uses.
list(APPEND QV_WINDOWS_TESTS tests/windows/wide_text_test.cpp)
