# The program's layers, from the bottom, and every source each one builds from. Each layer is a
# static library that links the layers below it PRIVATE and sees only their folders
# (cmake/layer_rules.cmake), so a unit that includes a layer above it does not build:
#   qv_ports      platform/ and the implementations of this system: the ports, in standard types
#   qv_behaviour  update/ and services/: the update, settings and process rules; no Thelper,
#                 no header but the standard library's and nlohmann-json's (the listing reader)
#   qv_launch     launch/: Thelper, its method bodies and the phases
# and above them the program entries (program/) and the tools (tools/CMakeLists.txt).
# Both programs build from these lists; QV_<LAYER>_SOURCES_${QV_PLATFORM} ("linux" or
# "windows") holds what only that system builds. Paths are from the repository's root.

set(QV_PORTS_SOURCES
  platform/child_environment.cpp
  platform/command_line_args.cpp
  platform/dialogs.cpp
  platform/elevation_rules.cpp
  platform/error.cpp
  platform/gzip_decoder.cpp
  platform/https_rules.cpp
  platform/in_use_retry.cpp
  platform/program_arguments.cpp
  platform/random.cpp
  platform/registry_value.cpp
  platform/response_reader.cpp
  platform/stall_window.cpp
  platform/temporary_name.cpp
  platform/utf8_text.cpp
  platform/version_record.cpp
)
set(QV_PORTS_SOURCES_linux
  # Files and folders, the environment, processes and the registry-hive stand-in.
  platform/linux/c_file_linux.cpp
  platform/linux/case_fold_linux.cpp
  platform/linux/child_environment_linux.cpp
  platform/linux/clean_path.cpp
  platform/linux/environment_linux.cpp
  platform/linux/file_entry_linux.cpp
  platform/linux/file_mode_linux.cpp
  platform/linux/file_paths_linux.cpp
  platform/linux/file_reader_linux.cpp
  platform/linux/folder_lock_linux.cpp
  platform/linux/hive_file_linux.cpp
  platform/linux/local_time_linux.cpp
  platform/linux/marking_tool_linux.cpp
  platform/linux/new_file_linux.cpp
  platform/linux/proc_fields_linux.cpp
  platform/linux/process_run_linux.cpp
  platform/linux/process_start_linux.cpp
  platform/linux/process_table_linux.cpp
  platform/linux/program_folder_linux.cpp
  platform/linux/registry.cpp
  platform/linux/registry_hive.cpp
  platform/linux/replacing_file_linux.cpp
  platform/linux/resources_linux.cpp
  platform/linux/shared_library_linux.cpp
  platform/linux/system_time_linux.cpp
  platform/linux/tls_library_files_linux.cpp
  platform/linux/version_resource_linux.cpp
  platform/linux/working_folder_linux.cpp
  platform/linux/writeback_linux.cpp
  # The application, its timers and trace, the dialogs and the splash window on Qt Widgets.
  platform/linux/application.cpp
  platform/linux/dialogs_linux.cpp
  platform/linux/fonts.cpp
  platform/linux/picture_box.cpp
  platform/linux/splash_window.cpp
  platform/linux/style.cpp
  platform/linux/trace.cpp
  platform/linux/window_corners.cpp
  # The HTTPS client, digests and signatures on libcurl and libcrypto.
  platform/linux/crypto_library.cpp
  platform/linux/curl_https_client.cpp
  platform/linux/curl_library.cpp
  platform/linux/library_preload.cpp
  platform/linux/openssl_ed25519.cpp
  platform/linux/openssl_sha256.cpp
  platform/linux/tls_warm_up.cpp
  platform/linux/transfer_error.cpp
)
set(QV_PORTS_SOURCES_windows
  # The UTF-16 crossing, the system's words for an error code, and the program's folder.
  platform/windows/program_folder_windows.cpp
  platform/windows/system_error_text.cpp
  platform/windows/wide_text.cpp
  # The application and its timers, the message boxes, the trace, the embedded resources and
  # the version record.
  platform/windows/application_windows.cpp
  platform/windows/dialogs_windows.cpp
  platform/windows/resources_windows.cpp
  platform/windows/tls_library_files_windows.cpp
  platform/windows/trace_windows.cpp
  platform/windows/version_resource_windows.cpp
  # Files and folders, the environment, the clocks, the claim on the game folder and the
  # library preload.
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
  # The HTTPS client on WinHTTP, SHA-256 on CNG, Ed25519 on libgcrypt.
  platform/windows/bcrypt_sha256.cpp
  platform/windows/gcrypt_ed25519.cpp
  platform/windows/tls_warm_up_windows.cpp
  platform/windows/winhttp_error.cpp
  platform/windows/winhttp_https_client.cpp
  # Processes, the registry and the marking tool.
  platform/windows/marking_tool_windows.cpp
  platform/windows/process_environment_windows.cpp
  platform/windows/process_run_windows.cpp
  platform/windows/process_start_windows.cpp
  platform/windows/process_table_windows.cpp
  platform/windows/registry_windows.cpp
  # The splash window: a layered window drawn with GDI.
  platform/windows/splash_window_factory_windows.cpp
  platform/windows/splash_window_windows.cpp
  platform/windows/window_embedded_fonts_windows.cpp
  platform/windows/window_fonts.cpp
  platform/windows/window_layout.cpp
  platform/windows/window_pixels.cpp
  platform/windows/window_text.cpp
)

set(QV_BEHAVIOUR_SOURCES
  services/clock.cpp
  services/elevated_start.cpp
  services/process_names.cpp
  services/running_programs.cpp
  services/settings_store.cpp
  update/answer_text.cpp
  update/base64.cpp
  update/body_text.cpp
  update/connection_error_text.cpp
  update/download_expectation.cpp
  update/download_stamp.cpp
  update/download_target.cpp
  update/https_address.cpp
  update/ini_text.cpp
  update/iso8601.cpp
  update/leftover_files.cpp
  update/listing_reader.cpp
  update/listing_root.cpp
  update/listing_signature.cpp
  update/listing_source.cpp
  update/listing_trust.cpp
  update/local_digests.cpp
  update/partial_files.cpp
  update/patch_apply.cpp
  update/patch_choice.cpp
  update/patch_format.cpp
  update/patched_download.cpp
  update/resume_rules.cpp
  update/root_chain.cpp
  update/served_transfer.cpp
  update/service_config.cpp
  update/sha256.cpp
  update/update_plan.cpp
  update/whole_number.cpp
)

set(QV_LAUNCH_SOURCES
  launch/app_go.cpp
  launch/clock_and_file_sizes.cpp
  launch/command_line.cpp
  launch/elevated_restart.cpp
  launch/folder_probe.cpp
  launch/leftover_cleanup.cpp
  launch/obtain_listing.cpp
  launch/main.cpp
  launch/phase_driver.cpp
  launch/preparation.cpp
  launch/process_control.cpp
  launch/server_selection.cpp
  launch/settings_access.cpp
  launch/single_instance.cpp
  launch/splash_window.cpp
  launch/transfers.cpp
  launch/update_check.cpp
  launch/version_text.cpp
)

# Each system's program entry, which hands its command line to qv::launch::Run.
set(QV_PROGRAM_ENTRY_SOURCE program/program_entry_${QV_PLATFORM}.cpp)

# Endpoints built into the program; QVLauncher.ini and the environment override them.
set(QV_DEFAULT_PRIMARY_LISTING_URL "https://cdn.quorvane.example/quorvane/"
    CACHE STRING "Primary listing endpoint built into the launcher")
set(QV_DEFAULT_FALLBACK_LISTING_URL "https://www.quorvane.example/download/?file="
    CACHE STRING "Fallback listing endpoint built into the launcher")
set(QV_DEFAULT_DOWNLOAD_URL "https://dl.quorvane.example/"
    CACHE STRING "Download endpoint built into the launcher")
# The publisher's Ed25519 public key (base64 of its 32 bytes, as "qvpublish keygen" prints it).
# With one built in, every listing must carry a good signature; a setting may name another key
# but none can switch the check off.
set(QV_DEFAULT_LISTING_PUBLIC_KEY "" CACHE STRING "Listing public key built into the launcher")
set_source_files_properties(update/service_config.cpp DIRECTORY ${CMAKE_SOURCE_DIR} PROPERTIES COMPILE_DEFINITIONS
  "QV_DEFAULT_PRIMARY_LISTING_URL=\"${QV_DEFAULT_PRIMARY_LISTING_URL}\";QV_DEFAULT_FALLBACK_LISTING_URL=\"${QV_DEFAULT_FALLBACK_LISTING_URL}\";QV_DEFAULT_DOWNLOAD_URL=\"${QV_DEFAULT_DOWNLOAD_URL}\";QV_DEFAULT_LISTING_PUBLIC_KEY=\"${QV_DEFAULT_LISTING_PUBLIC_KEY}\"")

# The unit tests that both builds run (under Wine for Windows) from the same source, with
# GoogleTest's plain main, each linking the lowest layer that has what it tests. A test built
# from more than its one source names the others in QV_SHARED_TEST_SOURCES_<test name>.
set(QV_SHARED_TESTS_qv_ports
  tests/unit/command_line_args_test.cpp
  tests/unit/error_test.cpp
  tests/unit/https_rules_test.cpp
  tests/unit/in_use_retry_test.cpp
  tests/unit/response_reader_test.cpp
  tests/unit/stall_window_test.cpp
  tests/unit/temporary_name_test.cpp
  tests/unit/text_helpers_test.cpp
)
set(QV_SHARED_TESTS_qv_behaviour
  tests/unit/body_text_test.cpp
  tests/unit/connection_error_text_test.cpp
  tests/unit/download_expectation_test.cpp
  tests/unit/ini_text_test.cpp
  tests/unit/iso8601_test.cpp
  tests/unit/leftover_files_test.cpp
  tests/unit/listing_reader_test.cpp
  tests/unit/patch_choice_test.cpp
  tests/unit/process_names_test.cpp
  tests/unit/resume_rules_test.cpp
  tests/unit/served_transfer_test.cpp
  tests/unit/update_plan_test.cpp
  tests/unit/whole_number_test.cpp
)
set(QV_SHARED_TESTS_qv_launch
  tests/unit/command_line_test.cpp
)
