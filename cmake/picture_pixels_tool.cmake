# The build tool that writes a picture's pixels (resources/picture_pixels.h), defined once for
# both ways it is built: inside the Linux build, and as the cross build's host step
# (cmake/host_tools). QV_SOURCE_DIR is the repository's root.
add_executable(picture_pixels ${QV_SOURCE_DIR}/resources/picture_pixels_tool.cpp)
target_include_directories(picture_pixels PRIVATE ${QV_SOURCE_DIR})
# Without the sanitizers and fuzzing flags of qv_options: it runs during the build.
target_compile_options(picture_pixels PRIVATE -Wall -Wextra -Wpedantic
                                              $<$<BOOL:${QV_WERROR}>:-Werror>)
target_link_libraries(picture_pixels PRIVATE Qt6::Gui)
set_target_properties(picture_pixels PROPERTIES AUTOMOC OFF)
