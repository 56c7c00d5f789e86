# Windows benchmarks, run by tests/windows/bench/windows_timing.sh under Wine: built with the
# rest, never run by ctest (their figures are timings, not checks).
if(QV_BUILD_TESTS)
  set(qv_bench_dir ${CMAKE_SOURCE_DIR}/tests/windows/bench)
  # The stand-in main launcher that stamps the moment of the hand-over.
  add_executable(qv_bench_handover_stamp ${qv_bench_dir}/handover_stamp_windows.cpp)
  target_link_libraries(qv_bench_handover_stamp PRIVATE qv_ports qv_unicode_entry qv_source_tree)
  # The floor of the hand-over: the launcher's timer chains and nothing else.
  add_executable(plain_timer_chain_windows WIN32 ${qv_bench_dir}/plain_timer_chain_windows.cpp)
  target_link_libraries(plain_timer_chain_windows PRIVATE shell32 user32 gdi32 winmm
                                                          qv_unicode_entry qv_source_tree)
  # Nothing of the program's own: only its Windows definitions.
  target_compile_definitions(plain_timer_chain_windows PRIVATE UNICODE _UNICODE WIN32_LEAN_AND_MEAN
                                                               NOMINMAX _WIN32_WINNT=0x0A00)
  # The first paint of a plain layered window, and of the launcher's own.
  add_executable(plain_first_paint_windows ${qv_bench_dir}/plain_first_paint_windows.cpp)
  target_link_libraries(plain_first_paint_windows PRIVATE user32 gdi32 qv_ports qv_unicode_entry qv_source_tree)
  if(QV_WINDOWS_PROGRAM)
    add_executable(launcher_first_paint_windows ${qv_bench_dir}/launcher_first_paint_windows.cpp)
    target_link_libraries(launcher_first_paint_windows PRIVATE qv_program_resources qv_launch qv_ports
                                                               qv_unicode_entry qv_source_tree)
  # Nothing of the program's own: only its Windows definitions.
  target_compile_definitions(plain_timer_chain_windows PRIVATE UNICODE _UNICODE WIN32_LEAN_AND_MEAN
                                                               NOMINMAX _WIN32_WINNT=0x0A00)
    # As for QVLauncher.exe (cmake/windows/program.cmake): GCC bug 105651.
    target_compile_options(launcher_first_paint_windows PRIVATE -Wno-restrict)
    # One download through the real form, timed (download_throughput_windows.sh).
    add_executable(download_bench_windows ${qv_bench_dir}/download_bench_windows.cpp)
    target_link_libraries(download_bench_windows PRIVATE qv_program_resources qv_launch qv_ports
                                                         qv_unicode_entry qv_source_tree)
    target_compile_options(download_bench_windows PRIVATE -Wno-restrict)
  endif()
endif()
