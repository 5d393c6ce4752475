# Cross-builds for 64-bit Windows with Debian's mingw-w64 toolchain (the posix thread model, so
# std::thread and std::mutex work). Libraries are searched only in the Windows sysroot and in the
# prefixes given by CMAKE_PREFIX_PATH (scripts/windows-deps.sh builds one), never on the host.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(KDX_MINGW_TRIPLE x86_64-w64-mingw32)

set(CMAKE_C_COMPILER ${KDX_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${KDX_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${KDX_MINGW_TRIPLE}-windres)
set(CMAKE_AR ${KDX_MINGW_TRIPLE}-gcc-ar-posix CACHE FILEPATH "")
set(CMAKE_RANLIB ${KDX_MINGW_TRIPLE}-gcc-ranlib-posix CACHE FILEPATH "")

set(CMAKE_FIND_ROOT_PATH /usr/${KDX_MINGW_TRIPLE} ${CMAKE_PREFIX_PATH})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Everything links statically: the sysroot's zlib also has an import library.
set(ZLIB_USE_STATIC_LIBS ON)

# pkg-config reads the prefixes' .pc files (added from CMAKE_PREFIX_PATH) and the sysroot's, never
# the host's; --static brings in each library's own dependencies.
set(ENV{PKG_CONFIG_LIBDIR} /usr/${KDX_MINGW_TRIPLE}/lib/pkgconfig)
set(PKG_CONFIG_ARGN --static)
