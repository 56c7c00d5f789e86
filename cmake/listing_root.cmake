# The root of trust built into the launcher: QV_LISTING_ROOT_FILE names root.1.json (as
# "qvpublish root init" and "root sign" make it), whose bytes the program carries. Without one
# the program judges listings by the single listing key, as before.
set(QV_LISTING_ROOT_FILE "" CACHE FILEPATH "root.1.json built into the launcher (empty: none)")
include(${CMAKE_CURRENT_LIST_DIR}/embed_listing_root.cmake)

set(qv_built_in_root_source ${CMAKE_BINARY_DIR}/generated/built_in_root.cpp)
qv_write_listing_root_source(${qv_built_in_root_source} "${QV_LISTING_ROOT_FILE}")
if(QV_LISTING_ROOT_FILE)
  # A changed root file configures the build again.
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${QV_LISTING_ROOT_FILE})
endif()
# A library, so that a test build of the program can link a root of its own before it.
add_library(qv_listing_root STATIC ${qv_built_in_root_source})
target_include_directories(qv_listing_root PRIVATE ${CMAKE_SOURCE_DIR})
target_link_libraries(qv_listing_root PRIVATE qv_options)
