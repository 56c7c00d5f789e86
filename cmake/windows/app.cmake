# The application on Win32 and the program's resource script, which the program and the
# resource test link. winmm: the finer timer clock; version: the version query.
list(APPEND QV_WINDOWS_LIBRARIES winmm version)
list(APPEND QV_WINDOWS_TESTS
  tests/windows/app_dialogs_test.cpp
  tests/windows/app_resources_test.cpp
  tests/windows/app_timer_test.cpp
  tests/windows/app_trace_test.cpp
)

enable_language(RC)
find_package(Python3 REQUIRED COMPONENTS Interpreter)
set(QV_CARLITO_FILE /usr/share/fonts/truetype/crosextra/Carlito-Regular.ttf
    CACHE FILEPATH "Carlito-Regular.ttf to embed")
if(NOT EXISTS ${QV_CARLITO_FILE})
  message(FATAL_ERROR "Carlito font not found at ${QV_CARLITO_FILE}; run scripts/setup-debian.sh")
endif()

set(qv_resources_dir ${CMAKE_BINARY_DIR}/program-resources)

# What Windows' file properties and the installer show of the program; the versions come from
# project(VERSION). The installer (cmake/windows/installer.cmake) reads the same variables.
set(QV_COMPANY_NAME "Quorvane" CACHE STRING "Publisher named in the program's file and installer")
set(QV_PRODUCT_NAME "Quorvane" CACHE STRING "Product named in the program's file and installer")
set(QV_FILE_DESCRIPTION "Quorvane launcher" CACHE STRING "The program's file description")
set(QV_LEGAL_COPYRIGHT "Copyright (C) 2027 Quorvane" CACHE STRING "The program's copyright line")

# The embedded face is cut to the Latin glyphs and symbols the labels use (the system's fonts
# draw other scripts), with hinting and metrics kept so text draws to the same pixels; the
# names and OS/2 coverage bits stay, as GDI chooses fonts by them.
find_program(QV_PYFTSUBSET pyftsubset REQUIRED)
set(qv_carlito_characters
  U+0000-024F  # Basic Latin, Latin-1 Supplement, Latin Extended-A and -B
  U+02B0-036F  # spacing modifier letters and combining diacritical marks
  U+2000-206F  # General Punctuation
  U+2070-209F  # superscripts and subscripts
  U+20A0-20CF  # currency symbols
  U+2100-214F  # letterlike symbols
  U+2150-218F  # number forms
  U+2190-21FF  # arrows
  U+2200-22FF  # mathematical operators
  U+2500-25FF  # box drawing, block elements, geometric shapes
  U+FB00-FB06  # Latin ligatures
)
list(JOIN qv_carlito_characters "," qv_carlito_unicodes)
set(qv_carlito ${qv_resources_dir}/Carlito-Regular.ttf)
add_custom_command(
  OUTPUT ${qv_carlito}
  COMMAND ${QV_PYFTSUBSET} ${QV_CARLITO_FILE} --output-file=${qv_carlito}
          --unicodes=${qv_carlito_unicodes} --layout-features=* --name-IDs=*
          --name-languages=* --name-legacy --notdef-outline --no-prune-unicode-ranges
  DEPENDS ${QV_CARLITO_FILE}
  COMMENT "Latin characters of Carlito-Regular.ttf"
  VERBATIM)
add_custom_target(qv_program_font DEPENDS ${qv_carlito})
set(qv_art ${CMAKE_SOURCE_DIR}/resources/art)
# resources/CMakeLists.txt makes the pictures' pixels there.
set(qv_made ${CMAKE_BINARY_DIR}/resources)
set(qv_icon ${qv_resources_dir}/QVLauncher.ico)
set(qv_manifest ${qv_resources_dir}/QVLauncher.manifest)
configure_file(${CMAKE_CURRENT_LIST_DIR}/QVLauncher.manifest ${qv_manifest} @ONLY)
configure_file(${CMAKE_CURRENT_LIST_DIR}/QVLauncher.rc.in ${qv_resources_dir}/QVLauncher.rc @ONLY)
add_custom_command(
  OUTPUT ${qv_icon}
  COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_LIST_DIR}/make_icon.py ${qv_art}/logo.png ${qv_icon}
  DEPENDS ${CMAKE_CURRENT_LIST_DIR}/make_icon.py ${qv_art}/logo.png
  COMMENT "Icon of logo.png")
add_custom_target(qv_program_icon DEPENDS ${qv_icon})

add_library(qv_program_resources OBJECT ${qv_resources_dir}/QVLauncher.rc)
# The script names files the build makes: it is compiled after them and again when they change.
set_source_files_properties(${qv_resources_dir}/QVLauncher.rc PROPERTIES OBJECT_DEPENDS
  "${qv_icon};${qv_manifest};${qv_made}/background.pixels;${qv_made}/logo.pixels;${qv_carlito}")
add_dependencies(qv_program_resources qv_program_icon qv_program_font qv_picture_pixels)
# The resource test reads the program's own resources; its target is made in tests/.
# It compares them with the files they were made from.
set(QV_WINDOWS_TEST_LAYER_app_resources_test qv_launch)
if(QV_BUILD_TESTS)
  cmake_language(DEFER DIRECTORY ${CMAKE_SOURCE_DIR}
                 CALL target_link_libraries app_resources_test PRIVATE qv_program_resources)
  cmake_language(DEFER DIRECTORY ${CMAKE_SOURCE_DIR}
                 CALL target_compile_definitions app_resources_test PRIVATE
                      QV_SOURCE_DIR="${CMAKE_SOURCE_DIR}" QV_MADE_DIR="${qv_made}"
                      QV_CARLITO_FILE="${qv_carlito}" QV_PROJECT_VERSION="${PROJECT_VERSION}"
                      QV_COMPANY_NAME="${QV_COMPANY_NAME}" QV_PRODUCT_NAME="${QV_PRODUCT_NAME}"
                      QV_FILE_DESCRIPTION="${QV_FILE_DESCRIPTION}"
                      QV_LEGAL_COPYRIGHT="${QV_LEGAL_COPYRIGHT}")
  # The embedded face against the whole one, on the build machine (fontTools runs there).
  cmake_language(DEFER DIRECTORY ${CMAKE_SOURCE_DIR} CALL add_test NAME embedded_font_check
                 COMMAND ${CMAKE_SOURCE_DIR}/tests/windows/embedded_font_check.py
                         ${QV_CARLITO_FILE} ${qv_carlito})
  cmake_language(DEFER DIRECTORY ${CMAKE_SOURCE_DIR}
                 CALL set_tests_properties embedded_font_check PROPERTIES LABELS windows)
endif()
