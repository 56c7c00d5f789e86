# The program's behaviour: the units of launch/, update/ and services/ that both programs are
# built from (the Linux one through qvcore, the Windows one in cmake/windows/program.cmake),
# beside the shared code of cmake/shared_code.cmake. Paths are from the repository's root.
set(QV_PROGRAM_SOURCES
  launch/app_go.cpp
  launch/elevated_restart.cpp
  launch/folder_probe.cpp
  launch/leftover_cleanup.cpp
  launch/phase_driver.cpp
  launch/preparation.cpp
  launch/server_selection.cpp
  launch/single_instance.cpp
  launch/splash_window.cpp
  launch/version_text.cpp
  services/clock.cpp
  services/elevated_start.cpp
  services/file_size.cpp
  services/process_control.cpp
  services/settings_store.cpp
  update/base64.cpp
  update/download_target.cpp
  update/http_transfer.cpp
  update/https_address.cpp
  update/listing_signature.cpp
  update/listing_source.cpp
  update/local_digests.cpp
  update/patched_download.cpp
  update/service_config.cpp
  update/update_check.cpp
)
# The run of the program, which each platform's program entry calls (launch/run.h).
set(QV_PROGRAM_RUN_SOURCE launch/main.cpp)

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
# Set in the root folder, where both programs' targets that compile it are made.
set_source_files_properties(update/service_config.cpp DIRECTORY ${CMAKE_SOURCE_DIR} PROPERTIES COMPILE_DEFINITIONS
  "QV_DEFAULT_PRIMARY_LISTING_URL=\"${QV_DEFAULT_PRIMARY_LISTING_URL}\";QV_DEFAULT_FALLBACK_LISTING_URL=\"${QV_DEFAULT_FALLBACK_LISTING_URL}\";QV_DEFAULT_DOWNLOAD_URL=\"${QV_DEFAULT_DOWNLOAD_URL}\";QV_DEFAULT_LISTING_PUBLIC_KEY=\"${QV_DEFAULT_LISTING_PUBLIC_KEY}\"")
