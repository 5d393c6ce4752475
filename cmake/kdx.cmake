# A subsystem library holds every source file of its folder under src/.
function(kdx_library name folder)
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS "${PROJECT_SOURCE_DIR}/src/${folder}/*.cpp")
  if(NOT sources)
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE "${PROJECT_SOURCE_DIR}/src")
    target_link_libraries(${name} INTERFACE ${ARGN})
    return()
  endif()
  add_library(${name} STATIC ${sources})
  target_include_directories(${name} PUBLIC "${PROJECT_SOURCE_DIR}/src")
  target_link_libraries(${name} PUBLIC ${ARGN})
endfunction()

# Compiles the file assets/<file> into `target` as the byte array kdx::embedded::<symbol>, with
# its length in kdx::embedded::<symbol>_size; editing the file regenerates the array.
function(kdx_embed_asset target symbol file)
  set(source "${PROJECT_SOURCE_DIR}/assets/${file}")
  set_property(DIRECTORY "${PROJECT_SOURCE_DIR}" APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${source}")
  file(READ "${source}" hex HEX)
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
  file(CONFIGURE OUTPUT "${CMAKE_BINARY_DIR}/embedded/${symbol}.cpp" CONTENT
"#include <cstddef>
#include <cstdint>

namespace kdx::embedded {
extern const std::uint8_t ${symbol}[] = {${bytes}};
extern const std::size_t ${symbol}_size = sizeof(${symbol});
}  // namespace kdx::embedded
")
  target_sources(${target} PRIVATE "${CMAKE_BINARY_DIR}/embedded/${symbol}.cpp")
endfunction()
