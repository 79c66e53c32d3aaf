# The page beside the release archives: the web preset's build of it, in
# web/ of this build, copied to screenlift-<version>.html here. Included by
# CMakeLists.txt when SCREENLIFT_WEB_PAGE is on (the release preset).

set(web_toolchain /usr/share/emscripten/cmake/Modules/Platform/Emscripten.cmake)
if(NOT EXISTS ${web_toolchain})
  message(FATAL_ERROR "SCREENLIFT_WEB_PAGE: the page needs emscripten (Debian's emscripten package), "
                      "and ${web_toolchain} is not there")
endif()
include(ExternalProject)
set(web_release_dir ${CMAKE_CURRENT_BINARY_DIR}/web)
set(web_release_page ${CMAKE_CURRENT_BINARY_DIR}/screenlift-${PROJECT_VERSION}.html)
# The web preset's own settings, so that the page shipped is the one tested.
ExternalProject_Add(screenlift_web_page
  SOURCE_DIR ${CMAKE_CURRENT_SOURCE_DIR}
  BINARY_DIR ${web_release_dir}
  CONFIGURE_COMMAND ${CMAKE_COMMAND} -S ${CMAKE_CURRENT_SOURCE_DIR} -B ${web_release_dir} --preset web
                    -DSCREENLIFT_WEB_TESTS=OFF
  BUILD_COMMAND ${CMAKE_COMMAND} --build ${web_release_dir} --target screenlift_page
  INSTALL_COMMAND ${CMAKE_COMMAND} -E copy ${web_release_dir}/screenlift.html ${web_release_page}
  BUILD_ALWAYS ON)
