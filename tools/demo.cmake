# The demo database "demo" of the viewer: mkdemo builds it from the
# description data/demo/world.txt into the runtime data directory, next to
# the string file and the item list it needs.
#
# Expects KV_RUNTIME_DATA_DIR to be set before this file is included.
# Sets KV_DEMO_FILES to the paths of the built database files.

if(NOT DEFINED KV_RUNTIME_DATA_DIR)
  message(FATAL_ERROR "KV_RUNTIME_DATA_DIR must be set before including demo.cmake")
endif()

add_executable(mkdemo ${PROJECT_SOURCE_DIR}/tools/mkdemo.cpp)
target_include_directories(mkdemo PRIVATE ${PROJECT_SOURCE_DIR})
target_link_libraries(mkdemo PRIVATE kv_world kv_foundation)
if(TARGET kv_warnings)
  target_link_libraries(mkdemo PRIVATE kv_warnings)
endif()

set(KV_DEMO_SOURCE ${PROJECT_SOURCE_DIR}/data/demo/world.txt)
set(KV_DEMO_FILES)
foreach(_ext map loc chr gld mkt fac stg)
  list(APPEND KV_DEMO_FILES ${KV_RUNTIME_DATA_DIR}/demo.${_ext})
endforeach()

# The string file and the item list are copied into the runtime directory
# by the runtime_data target; the database is rebuilt when they change.
add_custom_command(
  OUTPUT ${KV_DEMO_FILES}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${KV_RUNTIME_DATA_DIR}/mtemp
  COMMAND mkdemo ${KV_DEMO_SOURCE} ${KV_RUNTIME_DATA_DIR}
  DEPENDS mkdemo ${KV_DEMO_SOURCE} ${PROJECT_SOURCE_DIR}/data/dbstring ${PROJECT_SOURCE_DIR}/data/items.lst
  COMMENT "Building the demo database"
  VERBATIM)
add_custom_target(demo_db ALL DEPENDS ${KV_DEMO_FILES})
add_dependencies(demo_db runtime_data)
