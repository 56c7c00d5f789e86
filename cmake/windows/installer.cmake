# QVLauncherSetup.exe (packaging/windows/QVLauncherSetup.nsi), made by scripts/build-windows.sh
# after it has signed the program: the installer carries the signed file, and makensis signs
# the installer and its uninstaller through the same script.
find_program(QV_MAKENSIS makensis)
set(QV_INSTALLER_PRIMARY_LISTING_URL "${QV_DEFAULT_PRIMARY_LISTING_URL}"
    CACHE STRING "Primary listing endpoint written into the installed QVLauncher.ini")
set(QV_INSTALLER_FALLBACK_LISTING_URL "${QV_DEFAULT_FALLBACK_LISTING_URL}"
    CACHE STRING "Fallback listing endpoint written into the installed QVLauncher.ini")
set(QV_INSTALLER_DOWNLOAD_URL "${QV_DEFAULT_DOWNLOAD_URL}"
    CACHE STRING "Download endpoint written into the installed QVLauncher.ini")
set(QV_INSTALLER_ACCESS_KEY_FILE "" CACHE FILEPATH
    "File holding the access key written into the installed QVLauncher.ini")
option(QV_ALLOW_UNSIGNED_LISTINGS
       "Make the installer although the launcher has no listing key built in" OFF)
# The address a signature names, for the player who looks at the certificate: the service's
# unless given.
set(QV_SIGNING_URL "" CACHE STRING "Service address in the signature (default: the download endpoint)")
set(qv_signing_url "${QV_SIGNING_URL}")
if(NOT qv_signing_url)
  set(qv_signing_url "${QV_INSTALLER_DOWNLOAD_URL}")
endif()

set(qv_signing_identity ${CMAKE_BINARY_DIR}/signing-identity.txt)
file(WRITE ${qv_signing_identity} "${QV_FILE_DESCRIPTION}\n${qv_signing_url}\n")
set(qv_installer_name_file ${CMAKE_BINARY_DIR}/installer-name.txt)

# A player's launcher without a listing key installs whatever a listing names; the installer is
# for players, so it is made only with a key or when the build says plainly that it has none.
if(QV_LISTING_ROOT_FILE)
  set(qv_installer_file QVLauncherSetup.exe)
  message(STATUS "Installer ${qv_installer_file}: listings are checked through the built-in root")
elseif(QV_DEFAULT_LISTING_PUBLIC_KEY)
  set(qv_installer_file QVLauncherSetup.exe)
  message(STATUS "Installer ${qv_installer_file}: listings are checked against the built-in key")
elseif(QV_ALLOW_UNSIGNED_LISTINGS)
  set(qv_installer_file QVLauncherSetup-unsigned-listings.exe)
  message(WARNING "Installer ${qv_installer_file}: the launcher has no listing key and "
                  "installs unsigned listings (QV_ALLOW_UNSIGNED_LISTINGS)")
else()
  set(qv_installer_file "")
  message(STATUS "Installer not made: it needs QV_LISTING_ROOT_FILE, "
                 "QV_DEFAULT_LISTING_PUBLIC_KEY or -DQV_ALLOW_UNSIGNED_LISTINGS=ON")
endif()
if(NOT QV_MAKENSIS OR (DEFINED QV_WINDOWS_PROGRAM AND NOT QV_WINDOWS_PROGRAM))
  set(qv_installer_file "")
endif()

if(qv_installer_file)
  file(WRITE ${qv_installer_name_file} "${qv_installer_file}\n")
  add_executable(qv_folder_programs
                 ${CMAKE_SOURCE_DIR}/packaging/windows/folder_programs_tool.cpp)
  target_link_libraries(qv_folder_programs PRIVATE qv_options qv_unicode_entry)
  target_include_directories(qv_folder_programs PRIVATE ${CMAKE_SOURCE_DIR})
  target_compile_definitions(qv_folder_programs PRIVATE UNICODE _UNICODE WIN32_LEAN_AND_MEAN
                                                        NOMINMAX _WIN32_WINNT=0x0A00)
  target_link_options(qv_folder_programs PRIVATE -s)

  set(qv_packaging ${CMAKE_SOURCE_DIR}/packaging/windows)
  set(qv_installer_ini ${CMAKE_BINARY_DIR}/installer/QVLauncher.ini)
  add_custom_command(
    OUTPUT ${qv_installer_ini}
    COMMAND ${CMAKE_COMMAND} -DPRIMARY=${QV_INSTALLER_PRIMARY_LISTING_URL}
            -DFALLBACK=${QV_INSTALLER_FALLBACK_LISTING_URL} -DDOWNLOAD=${QV_INSTALLER_DOWNLOAD_URL}
            -DKEY_FILE=${QV_INSTALLER_ACCESS_KEY_FILE} -DOUTPUT=${qv_installer_ini}
            -P ${qv_packaging}/write_ini.cmake
    DEPENDS ${qv_packaging}/write_ini.cmake ${QV_INSTALLER_ACCESS_KEY_FILE}
    COMMENT "QVLauncher.ini for the installer"
    VERBATIM)
  # Always made anew: whether and how it is signed comes from the environment of the build.
  add_custom_target(qv_installer
    COMMAND ${QV_MAKENSIS} -V2 -WX -INPUTCHARSET UTF8
            -DQV_PRODUCT=${QV_PRODUCT_NAME} -DQV_PUBLISHER=${QV_COMPANY_NAME}
            -DQV_VERSION=${PROJECT_VERSION} -DQV_OUTPUT=${QV_BIN_DIR}/${qv_installer_file}
            -DQV_PROGRAM=$<TARGET_FILE:QVLauncher> -DQV_INI=${qv_installer_ini}
            -DQV_FOLDER_PROGRAMS=$<TARGET_FILE:qv_folder_programs>
            -DQV_NOTICE=${qv_packaging}/NOTICE.txt
            -DQV_SIGN=${qv_packaging}/sign-windows.sh -DQV_SIGNING_IDENTITY=${qv_signing_identity}
            ${qv_packaging}/QVLauncherSetup.nsi
    DEPENDS QVLauncher qv_folder_programs ${qv_installer_ini}
    COMMENT "${qv_installer_file}"
    VERBATIM)
else()
  file(REMOVE ${qv_installer_name_file})
endif()
