# The built-in 8x8 character set: the host tool mkfont compiles the drawing
# data/font8x8.txt into a C++ source at build time.
#
# Sets KV_FONT_DRAWING to the drawing and KV_FONT_SOURCE to the generated
# source (it defines kv::kFont8x8, see platform/font8x8.h), and defines the
# target font_source that generates it. Any target may list KV_FONT_SOURCE
# among its sources: at the end of the configuration every such target is
# made to depend on font_source, since CMake gives the rule itself only to
# targets of the directory that includes this file.

add_executable(mkfont ${PROJECT_SOURCE_DIR}/tools/mkfont.cpp)
target_compile_features(mkfont PRIVATE cxx_std_20)
if(TARGET kv_warnings)
  target_link_libraries(mkfont PRIVATE kv_warnings)
endif()
# mkfont runs during the build, so it is built plain even when the project
# is built with sanitizers: drop the sanitizer options it would inherit.
foreach(_prop COMPILE_OPTIONS LINK_OPTIONS)
  get_target_property(_opts mkfont ${_prop})
  if(_opts)
    list(FILTER _opts EXCLUDE REGEX "-fsanitize|-fno-sanitize")
    set_property(TARGET mkfont PROPERTY ${_prop} ${_opts})
  endif()
endforeach()

set(KV_FONT_DRAWING ${PROJECT_SOURCE_DIR}/data/font8x8.txt)
set(KV_FONT_SOURCE ${CMAKE_BINARY_DIR}/generated/font8x8_data.cpp)

add_custom_command(
  OUTPUT ${KV_FONT_SOURCE}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/generated
  COMMAND mkfont ${KV_FONT_DRAWING} ${KV_FONT_SOURCE}
  DEPENDS mkfont ${KV_FONT_DRAWING}
  COMMENT "Compiling the 8x8 character set"
  VERBATIM)
add_custom_target(font_source DEPENDS ${KV_FONT_SOURCE})
