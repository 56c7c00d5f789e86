# What the Windows implementations of the ports (cmake/layers.cmake) need beyond their sources.
# Each facility describes itself in a file of its own in cmake/windows/:
#   list(APPEND QV_WINDOWS_LIBRARIES winhttp ...)             the system libraries it imports
#   list(APPEND QV_WINDOWS_TESTS tests/windows/..._test.cpp)  its tests, run under Wine
#   set(QV_WINDOWS_TEST_LAYER_<test name> qv_behaviour)       the layer above the ports a test
#                                                             links, when it tests one
set(QV_WINDOWS_LIBRARIES)
set(QV_WINDOWS_TESTS)
file(GLOB qv_windows_facilities ${CMAKE_SOURCE_DIR}/cmake/windows/*.cmake)
list(SORT qv_windows_facilities)
foreach(facility ${qv_windows_facilities})
  include(${facility})
endforeach()

target_link_libraries(qv_ports PRIVATE ${QV_WINDOWS_LIBRARIES})
# MinGW-w64's g++ 12 at -O3 sees an overlapping memcpy in "literal" + std::string that is none
# (GCC bug 105651); the Linux builds keep -Wrestrict on the same sources.
target_compile_options(qv_behaviour PRIVATE -Wno-restrict)
target_compile_options(qv_launch PRIVATE -Wno-restrict)
# Wide-character Windows APIs throughout, the headers as slim as they go, and Windows 10's API
# level (the oldest system the program supports).
target_compile_definitions(qv_ports PUBLIC UNICODE _UNICODE WIN32_LEAN_AND_MEAN NOMINMAX
                                           _WIN32_WINNT=0x0A00 WINVER=0x0A00)
