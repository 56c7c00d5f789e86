# qv_listing_root_source(OUT NAME FILE): writes generated/NAME.cpp, which defines
# qv::BuiltInListingRootText() as the bytes of FILE (none when FILE is empty), and sets OUT to
# its path. Also run as a script at build time, for a root made during the build:
#   cmake -DQV_ROOT_FILE=root.1.json -DQV_ROOT_SOURCE=out.cpp -P embed_listing_root.cmake
function(qv_write_listing_root_source path file)
  set(bytes "")
  if(file)
    if(NOT EXISTS ${file})
      message(FATAL_ERROR "no root file ${file}")
    endif()
    file(READ ${file} hex HEX)
    string(REGEX REPLACE "(..)" "0x\\1," bytes "${hex}")
  endif()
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
endfunction()

if(CMAKE_SCRIPT_MODE_FILE)
  qv_write_listing_root_source(${QV_ROOT_SOURCE} "${QV_ROOT_FILE}")
endif()
