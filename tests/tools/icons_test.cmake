# Tests of mkicons and of the icon file it builds. Include after
# tools/icons.cmake, which defines mkicons, icons_file and KV_ICONS_FILE.

if(NOT TARGET GTest::gtest_main)
  find_package(GTest REQUIRED)
endif()
include(GoogleTest)

add_executable(mkicons_test ${PROJECT_SOURCE_DIR}/tests/tools/mkicons_test.cpp)
target_compile_features(mkicons_test PRIVATE cxx_std_20)
target_link_libraries(mkicons_test PRIVATE GTest::gtest_main)
if(TARGET kv_warnings)
  target_link_libraries(mkicons_test PRIVATE kv_warnings)
endif()
target_compile_definitions(mkicons_test PRIVATE
  KV_ICONS_FILE="${KV_ICONS_FILE}"
  KV_MKICONS_PATH="$<TARGET_FILE:mkicons>")
add_dependencies(mkicons_test icons_file mkicons)
gtest_discover_tests(mkicons_test)
