# Keeps in the list `var` the sources of the system being built: a file named *_posix.cpp,
# *_linux.cpp or *_openssl.cpp holds the Linux side of an interface, *_windows.cpp the Windows side.
function(kdx_select_platform_sources var)
  if(WIN32)
    list(FILTER ${var} EXCLUDE REGEX "_(posix|linux|openssl)(_test)?\\.cpp$")
  else()
    list(FILTER ${var} EXCLUDE REGEX "_windows(_test)?\\.cpp$")
  endif()
  set(${var} "${${var}}" PARENT_SCOPE)
endfunction()

# The Windows system libraries that a folder's Windows side calls.
set(KDX_WINDOWS_LIBS_base bcrypt)
set(KDX_WINDOWS_LIBS_platform advapi32 user32 shell32 ole32 uuid)

# A subsystem library holds every source file of its folder under src/ that serves this system.
function(kdx_library name folder)
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS "${PROJECT_SOURCE_DIR}/src/${folder}/*.cpp")
  kdx_select_platform_sources(sources)
  if(NOT sources)
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE "${PROJECT_SOURCE_DIR}/src")
    target_link_libraries(${name} INTERFACE ${ARGN})
    return()
  endif()
  add_library(${name} STATIC ${sources})
  target_include_directories(${name} PUBLIC "${PROJECT_SOURCE_DIR}/src")
  target_link_libraries(${name} PUBLIC ${ARGN})
  if(WIN32)
    target_link_libraries(${name} PUBLIC ${KDX_WINDOWS_LIBS_${folder}})
  endif()
endfunction()

# Compiles the file assets/<file> into `target` as the byte array kdx::embedded::<symbol>, with
# its length in kdx::embedded::<symbol>_size and the SHA-256 of the file as it was at build time in
# kdx::embedded::<symbol>_sha256; editing the file regenerates the array.
function(kdx_embed_asset target symbol file)
  set(source "${PROJECT_SOURCE_DIR}/assets/${file}")
  set_property(DIRECTORY "${PROJECT_SOURCE_DIR}" APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${source}")
  file(READ "${source}" hex HEX)
  file(SHA256 "${source}" digest)
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
  file(CONFIGURE OUTPUT "${CMAKE_BINARY_DIR}/embedded/${symbol}.cpp" CONTENT
"#include <cstddef>
#include <cstdint>

namespace kdx::embedded {
extern const std::uint8_t ${symbol}[] = {${bytes}};
extern const std::size_t ${symbol}_size = sizeof(${symbol});
extern const char ${symbol}_sha256[] = \"${digest}\";
}  // namespace kdx::embedded
")
  target_sources(${target} PRIVATE "${CMAKE_BINARY_DIR}/embedded/${symbol}.cpp")
  set_property(GLOBAL APPEND PROPERTY KDX_EMBEDDED_ASSETS "${symbol}:${file}")
endfunction()

# Compiles into `target` the table of every asset embedded so far (kdx::embedded_assets()), which
# the integrity self-check walks.
function(kdx_embedded_asset_table target)
  get_property(assets GLOBAL PROPERTY KDX_EMBEDDED_ASSETS)
  set(declarations "")
  set(rows "")
  foreach(asset ${assets})
    string(REPLACE ":" ";" parts "${asset}")
    list(GET parts 0 symbol)
    list(GET parts 1 file)
    string(APPEND declarations "extern const std::uint8_t ${symbol}[];\nextern const std::size_t ${symbol}_size;\nextern const char ${symbol}_sha256[];\n")
    string(APPEND rows "    {\"${file}\", {embedded::${symbol}, embedded::${symbol}_size}, embedded::${symbol}_sha256},\n")
  endforeach()
  file(CONFIGURE OUTPUT "${CMAKE_BINARY_DIR}/embedded/asset_table.cpp" CONTENT
"#include \"manager/embedded_assets.hpp\"

namespace kdx {
namespace embedded {
${declarations}}  // namespace embedded

std::span<const EmbeddedAsset> embedded_assets() {
  static const EmbeddedAsset table[] = {
${rows}  };
  return table;
}

}  // namespace kdx
")
  target_sources(${target} PRIVATE "${CMAKE_BINARY_DIR}/embedded/asset_table.cpp")
endfunction()
