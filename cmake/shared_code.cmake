# The shared code: units that build for every platform (standard C++ and nlohmann-json's header
# only: no Qt, libcurl, OpenSSL or header of one system) and whose every call lands in the
# shared code, and the unit tests that cover only them. A unit that calls a platform port
# (launch/single_instance and the folder lock, say) joins once the port's implementations are
# libraries it can link.
#
# A unit listed here builds once, into qvshared: the Linux program gets it through qvcore, and
# the Windows cross build builds qvshared alone. A test listed here runs in both builds (under
# Wine for Windows) from the same source, with GoogleTest's plain main. Add a unit and its test
# here and nowhere else: not to the folder's CMakeLists, not to tests/unit/CMakeLists.txt.
#
# A port's implementation is chosen by its file name: ${QV_PLATFORM} is "linux" or "windows"
# (platform/${QV_PLATFORM}/NAME_${QV_PLATFORM}.cpp). A test built from more than its one source
# names the others in QV_SHARED_TEST_SOURCES_<test name>, e.g.
#   set(QV_SHARED_TEST_SOURCES_name_test tests/unit/name_cases.cpp)

set(QV_SHARED_SOURCES
  launch/command_line.cpp
  platform/child_environment.cpp
  platform/command_line_args.cpp
  platform/error.cpp
  platform/https_rules.cpp
  platform/in_use_retry.cpp
  platform/response_reader.cpp
  platform/random.cpp
  platform/temporary_name.cpp
  platform/version_record.cpp
  services/elevation_rules.cpp
  services/process_names.cpp
  update/answer_text.cpp
  update/body_text.cpp
  update/connection_error_text.cpp
  update/download_expectation.cpp
  update/download_stamp.cpp
  update/ini_text.cpp
  update/iso8601.cpp
  update/leftover_files.cpp
  update/listing_reader.cpp
  update/patch_apply.cpp
  update/patch_choice.cpp
  update/patch_format.cpp
  platform/stall_window.cpp
  update/served_transfer.cpp
  update/sha256.cpp
  update/update_plan.cpp
  update/utf8_text.cpp
  update/whole_number.cpp
)

# A platform's own implementation of a port that the shared code calls, beyond the one named by
# the file-name rule above.
set(QV_SHARED_SOURCES_linux)
set(QV_SHARED_SOURCES_windows)

set(QV_SHARED_TESTS
  tests/unit/body_text_test.cpp
  tests/unit/command_line_args_test.cpp
  tests/unit/command_line_test.cpp
  tests/unit/connection_error_text_test.cpp
  tests/unit/download_expectation_test.cpp
  tests/unit/error_test.cpp
  tests/unit/https_rules_test.cpp
  tests/unit/in_use_retry_test.cpp
  tests/unit/ini_text_test.cpp
  tests/unit/iso8601_test.cpp
  tests/unit/leftover_files_test.cpp
  tests/unit/listing_reader_test.cpp
  tests/unit/patch_choice_test.cpp
  tests/unit/process_names_test.cpp
  tests/unit/response_reader_test.cpp
  tests/unit/served_transfer_test.cpp
  tests/unit/stall_window_test.cpp
  tests/unit/temporary_name_test.cpp
  tests/unit/text_helpers_test.cpp
  tests/unit/update_plan_test.cpp
  tests/unit/whole_number_test.cpp
)

# The program's own units, which both programs build from one list.
include(${CMAKE_CURRENT_LIST_DIR}/program_sources.cmake)
