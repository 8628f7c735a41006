# Tests of mkfont, which compiles the built-in character set. Include after
# tools/font.cmake, which defines mkfont and KV_FONT_DRAWING.

if(NOT TARGET GTest::gtest_main)
  find_package(GTest REQUIRED)
endif()
include(GoogleTest)

add_executable(mkfont_test ${PROJECT_SOURCE_DIR}/tests/tools/mkfont_test.cpp)
target_compile_features(mkfont_test PRIVATE cxx_std_20)
target_link_libraries(mkfont_test PRIVATE GTest::gtest_main)
if(TARGET kv_warnings)
  target_link_libraries(mkfont_test PRIVATE kv_warnings)
endif()
target_compile_definitions(mkfont_test PRIVATE
  KV_MKFONT_PATH="$<TARGET_FILE:mkfont>"
  KV_FONT_DRAWING="${KV_FONT_DRAWING}")
add_dependencies(mkfont_test mkfont)
gtest_discover_tests(mkfont_test)
