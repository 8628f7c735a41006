# The importer's template database: mktemplate compiles the phrase list
# data/phrases.txt into template.db in the runtime data directory.
#
# Expects KV_RUNTIME_DATA_DIR to be set before this file is included.
# Sets KV_TEMPLATE_DB to the path of the built file and KV_PHRASE_LIST to
# the list it is built from.

if(NOT DEFINED KV_RUNTIME_DATA_DIR)
  message(FATAL_ERROR "KV_RUNTIME_DATA_DIR must be set before including template.cmake")
endif()

add_executable(mktemplate
  ${PROJECT_SOURCE_DIR}/tools/mktemplate.cpp
  ${PROJECT_SOURCE_DIR}/importer/template_compiler.cpp
  ${PROJECT_SOURCE_DIR}/importer/template_db.cpp
  ${PROJECT_SOURCE_DIR}/importer/tokens.cpp)
target_compile_features(mktemplate PRIVATE cxx_std_20)
target_include_directories(mktemplate PRIVATE ${PROJECT_SOURCE_DIR})
target_link_libraries(mktemplate PRIVATE kv_warnings)

set(KV_PHRASE_LIST ${PROJECT_SOURCE_DIR}/data/phrases.txt)
set(KV_TEMPLATE_DB ${KV_RUNTIME_DATA_DIR}/template.db)

add_custom_command(
  OUTPUT ${KV_TEMPLATE_DB}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${KV_RUNTIME_DATA_DIR}
  COMMAND mktemplate ${KV_PHRASE_LIST} ${KV_TEMPLATE_DB}
  DEPENDS mktemplate ${KV_PHRASE_LIST}
  COMMENT "Building template.db"
  VERBATIM)
add_custom_target(template_db ALL DEPENDS ${KV_TEMPLATE_DB})
