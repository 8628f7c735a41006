# The icon file of the viewer: mkicons turns the picture source data/icons.txt
# into pics/icons.v4 in the runtime data directory.
#
# Expects KV_RUNTIME_DATA_DIR to be set before this file is included.
# Sets KV_ICONS_FILE to the path of the built icon file.

if(NOT DEFINED KV_RUNTIME_DATA_DIR)
  message(FATAL_ERROR "KV_RUNTIME_DATA_DIR must be set before including icons.cmake")
endif()

add_executable(mkicons ${PROJECT_SOURCE_DIR}/tools/mkicons.cpp)
target_compile_features(mkicons PRIVATE cxx_std_20)
if(TARGET kv_warnings)
  target_link_libraries(mkicons PRIVATE kv_warnings)
endif()

set(KV_ICONS_SOURCE ${PROJECT_SOURCE_DIR}/data/icons.txt)
set(KV_ICONS_FILE ${KV_RUNTIME_DATA_DIR}/pics/icons.v4)

add_custom_command(
  OUTPUT ${KV_ICONS_FILE}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${KV_RUNTIME_DATA_DIR}/pics
  COMMAND mkicons ${KV_ICONS_SOURCE} ${KV_ICONS_FILE}
  DEPENDS mkicons ${KV_ICONS_SOURCE}
  COMMENT "Building pics/icons.v4"
  VERBATIM)
add_custom_target(icons_file ALL DEPENDS ${KV_ICONS_FILE})
