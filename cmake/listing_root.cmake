# The root of trust built into the launcher: QV_LISTING_ROOT_FILE names root.1.json (as
# "qvpublish root init" and "root sign" make it), whose bytes the program carries. Without one
# the program judges listings by the single listing key, as before.
set(QV_LISTING_ROOT_FILE "" CACHE FILEPATH "root.1.json built into the launcher (empty: none)")

# Writes a source defining qv::BuiltInListingRootText() as the bytes of `file` (none when
# empty) and sets `out` to its path. The build configures again when the file changes.
function(qv_listing_root_source out name file)
  set(bytes "")
  if(file)
    if(NOT EXISTS ${file})
      message(FATAL_ERROR "QV_LISTING_ROOT_FILE: no file ${file}")
    endif()
    file(READ ${file} hex HEX)
    string(REGEX REPLACE "(..)" "0x\\1," bytes "${hex}")
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${file})
  endif()
  set(path ${CMAKE_BINARY_DIR}/generated/${name}.cpp)
  file(CONFIGURE OUTPUT ${path} @ONLY CONTENT
"#include \"update/built_in_root.h\"

namespace qv {
namespace {
constexpr unsigned char kRoot[] = {@bytes@ 0};
}  // namespace

std::string_view BuiltInListingRootText() {
    return std::string_view(reinterpret_cast<const char*>(kRoot), sizeof kRoot - 1);
}

}  // namespace qv
")
  set(${out} ${path} PARENT_SCOPE)
endfunction()

qv_listing_root_source(qv_built_in_root_source built_in_root "${QV_LISTING_ROOT_FILE}")
# A library, so that a test build of the program can link a root of its own before it.
add_library(qv_listing_root STATIC ${qv_built_in_root_source})
target_include_directories(qv_listing_root PRIVATE ${CMAKE_SOURCE_DIR})
target_link_libraries(qv_listing_root PRIVATE qv_options)
