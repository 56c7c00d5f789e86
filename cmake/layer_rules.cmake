# A layer sees only links to the folders it may include (layer-views/<layer>/platform, ...), so
# an include from above names no file; a scan before compiling catches what climbs with "..".

set(QV_PROJECT_FOLDERS launch platform program resources services tests tools update)

# Makes layer-views/<view>/ with a link for each of the folders it sees; gives its path.
function(qv_layer_view view result)
  set(root ${CMAKE_BINARY_DIR}/layer-views/${view})
  file(REMOVE_RECURSE ${root})
  file(MAKE_DIRECTORY ${root})
  foreach(folder ${ARGN})
    file(CREATE_LINK ${CMAKE_SOURCE_DIR}/${folder} ${root}/${folder} SYMBOLIC)
  endforeach()
  set(${result} ${root} PARENT_SCOPE)
endfunction()

# Fails the build of `target` when a file in the folders it OWNS includes a folder beyond
# those it SEES, or includes by a path that climbs (".."); with STANDARD_HEADERS_ONLY, also when
# one includes a system's or a library's header (<QString>, <unistd.h>), which only the ports
# may use, but for those in the folders, or the headers, named in LIBRARY_HEADERS
# (<nlohmann/json.hpp>, <zlib.h>).
function(qv_check_layer_includes target)
  cmake_parse_arguments(PARSE_ARGV 1 arg "STANDARD_HEADERS_ONLY" "" "OWNS;SEES;LIBRARY_HEADERS")
  set(files)
  foreach(folder ${arg_OWNS})
    file(GLOB_RECURSE found CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/${folder}/*.h
         ${CMAKE_SOURCE_DIR}/${folder}/*.cpp)
    list(APPEND files ${found})
  endforeach()
  set(stamp ${CMAKE_BINARY_DIR}/layer-views/${target}.checked)
  # What the scan reads, written where the scan finds it: the list is longer than a command.
  set(rules ${CMAKE_BINARY_DIR}/layer-views/${target}.rules.cmake)
  file(CONFIGURE OUTPUT ${rules} CONTENT "set(FILES [[${files}]])\nset(SEES [[${arg_SEES}]])
set(PROJECT_FOLDERS [[${QV_PROJECT_FOLDERS}]])\nset(SOURCE_DIR [[${CMAKE_SOURCE_DIR}]])
set(LAYER [[${target}]])\nset(STAMP [[${stamp}]])
set(STANDARD_HEADERS_ONLY ${arg_STANDARD_HEADERS_ONLY})
set(LIBRARY_HEADERS [[${arg_LIBRARY_HEADERS}]])\n")
  add_custom_command(
    OUTPUT ${stamp}
    COMMAND ${CMAKE_COMMAND} -DRULES=${rules} -P ${CMAKE_SOURCE_DIR}/cmake/check_layer_includes.cmake
    DEPENDS ${files} ${rules} ${CMAKE_SOURCE_DIR}/cmake/check_layer_includes.cmake
    COMMENT "Includes of ${target} stay in its layer"
    VERBATIM)
  add_custom_target(${target}_includes DEPENDS ${stamp})
  add_dependencies(${target} ${target}_includes)
endfunction()

# qv_add_layer(<target> [STANDARD_HEADERS_ONLY] OWNS <folders> SEES <folders>
#              [LIBRARY_HEADERS <folders>] SOURCES <files> LINKS <targets>)
# A static library of SOURCES (paths from the root) whose consumers see the folders it SEES;
# the layers it LINKS are private to it.
function(qv_add_layer target)
  cmake_parse_arguments(PARSE_ARGV 1 arg "STANDARD_HEADERS_ONLY" ""
                        "OWNS;SEES;LIBRARY_HEADERS;SOURCES;LINKS")
  list(TRANSFORM arg_SOURCES PREPEND ${CMAKE_SOURCE_DIR}/)
  add_library(${target} STATIC ${arg_SOURCES})
  qv_layer_view(${target} view ${arg_SEES})
  target_include_directories(${target} PUBLIC ${view})
  target_link_libraries(${target} PUBLIC qv_options PRIVATE ${arg_LINKS})
  set(standard)
  if(arg_STANDARD_HEADERS_ONLY)
    set(standard STANDARD_HEADERS_ONLY)
  endif()
  qv_check_layer_includes(${target} ${standard} OWNS ${arg_OWNS} SEES ${arg_SEES}
                          LIBRARY_HEADERS ${arg_LIBRARY_HEADERS})
endfunction()
