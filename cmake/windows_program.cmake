# The Windows implementations of the ports. Each facility describes itself in a file of its own
# in cmake/windows/ (so that facilities are added without touching one shared list):
#   list(APPEND QV_WINDOWS_SOURCES platform/windows/...cpp)   its implementation files
#   list(APPEND QV_WINDOWS_LIBRARIES winhttp ...)             the system libraries they import
#   list(APPEND QV_WINDOWS_TESTS tests/windows/..._test.cpp)  its tests, run under Wine
#   set(QV_WINDOWS_TEST_SOURCES_<test name> ...)              further sources of one test
# Everything builds into qvwindows, over the shared code; a test links only what it uses.

set(QV_WINDOWS_SOURCES)
set(QV_WINDOWS_LIBRARIES)
set(QV_WINDOWS_TESTS)
file(GLOB qv_windows_facilities ${CMAKE_SOURCE_DIR}/cmake/windows/*.cmake)
list(SORT qv_windows_facilities)
foreach(facility ${qv_windows_facilities})
  include(${facility})
endforeach()

list(TRANSFORM QV_WINDOWS_SOURCES PREPEND ${CMAKE_SOURCE_DIR}/)
add_library(qvwindows STATIC ${QV_WINDOWS_SOURCES})
target_link_libraries(qvwindows PUBLIC qvshared ${QV_WINDOWS_LIBRARIES})
# Wide-character Windows APIs throughout, the headers as slim as they go, and Windows 10's API
# level (the oldest system the program supports).
target_compile_definitions(qvwindows PUBLIC UNICODE _UNICODE WIN32_LEAN_AND_MEAN NOMINMAX
                                            _WIN32_WINNT=0x0A00 WINVER=0x0A00)
