# The settings store on the system's registry, and the tool that marks a program to run with
# administrator rights (the system's reg.exe).
list(APPEND QV_WINDOWS_LIBRARIES advapi32 shell32 ole32)
list(APPEND QV_WINDOWS_TESTS tests/windows/registry_test.cpp)
