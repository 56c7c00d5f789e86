# The HTTPS client on WinHTTP, SHA-256 on CNG and Ed25519 on libgcrypt (Debian's
# libgcrypt-mingw-w64-dev, linked in so that the program brings no DLL of its own).


find_library(QV_GCRYPT_LIBRARY NAMES libgcrypt.a REQUIRED)
find_library(QV_GPG_ERROR_LIBRARY NAMES libgpg-error.a REQUIRED)
# libgcrypt's random gatherer and libgpg-error's socket shims import these. WinHTTP, CNG and
# Winsock load on first use (delay_load.cmake): nothing needs them before the window is up.
qv_delay_loaded_libraries(QV_WINDOWS_LIBRARIES winhttp bcrypt)
list(APPEND QV_WINDOWS_LIBRARIES ${QV_GCRYPT_LIBRARY} ${QV_GPG_ERROR_LIBRARY})
qv_delay_loaded_libraries(QV_WINDOWS_LIBRARIES ws2_32)
list(APPEND QV_WINDOWS_LIBRARIES advapi32)

# The same published answers as on Linux.
list(APPEND QV_WINDOWS_TESTS tests/unit/crypto_port_test.cpp)
list(APPEND QV_WINDOWS_TESTS tests/windows/winhttp_error_test.cpp)
set(QV_WINDOWS_TEST_LAYER_winhttp_error_test qv_behaviour)

# The client against the project's TLS test service, which the runner script starts beside the
# program; the program trusts the service's CA through crypt32. The first connection's set-up
# is done ahead on a thread of its own (tls_warm_up_windows.cpp, with secur32), which loads both.
qv_delay_loaded_libraries(QV_WINDOWS_LIBRARIES crypt32 secur32)
list(APPEND QV_WINDOWS_TESTS tests/windows/https_client_test.cpp)
find_program(QV_PYTHON NAMES python3 REQUIRED)
set(QV_WINDOWS_TEST_RUNNER_https_client_test ${CMAKE_SOURCE_DIR}/tests/windows/https_service_run.sh
    ${QV_PYTHON} ${CMAKE_SOURCE_DIR}/tests/fixtures/tls_service.py)
# Its cut-short downloads go through the program's download target, as the program's do.
set(QV_WINDOWS_TEST_LAYER_https_client_test qv_behaviour)
