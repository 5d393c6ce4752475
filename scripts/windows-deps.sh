#!/usr/bin/env bash
# Builds the static libraries of the Windows program with Debian's mingw-w64 toolchain, from
# Debian's own source packages, into a prefix kept outside the clone, and prints that prefix as the
# last line of its output. The prefix is named after a hash of this script, the toolchain file and
# the package versions, so a finished prefix is reused as it is and any change builds a new one.
#
#   KDX_WINDOWS_PREFIX   where to build (default: ~/.cache/kestrelon/mingw-<hash>)
#   KDX_DEPS_JOBS        parallel compile jobs of each package (default: the number of processors)
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
toolchain="$root/cmake/mingw-w64.cmake"
stb_source="$root/scripts/stb_rect_pack_truetype_stable.c"
jobs=${KDX_DEPS_JOBS:-$(nproc)}
triple=x86_64-w64-mingw32

# Source packages built here; tl-expected is header-only and its source is not always served, so its
# (architecture-independent) binary package is unpacked instead.
sources=(fmtlib googletest libsodium libzip curl libpng1.6 libjpeg-turbo glfw3 imgui libstb libdeflate)
header_debs=(libexpected-dev)

sudo_cmd=""
[ "$(id -u)" -ne 0 ] && sudo_cmd="sudo"

ensure_source_lists() {
  if ! grep -rqs '^Types:.*deb-src\|^deb-src' /etc/apt/sources.list /etc/apt/sources.list.d/; then
    local list=/etc/apt/sources.list.d/debian.sources
    [ -f "$list" ] || { echo "windows-deps: no $list to copy the suites from" >&2; exit 1; }
    sed 's/^Types: deb$/Types: deb-src/' "$list" | $sudo_cmd tee /etc/apt/sources.list.d/kestrelon-src.sources >/dev/null
    $sudo_cmd apt-get update -qq
  elif ! apt-cache showsrc fmtlib 2>/dev/null | grep -q '^Version:'; then
    $sudo_cmd apt-get update -qq
  fi
}

# The versions apt offers, newest first.
source_versions() {
  apt-cache showsrc --only-source "$1" | awk '/^Version:/ {print $2}' | sort -urV
}

ensure_source_lists
key_input=$(
  cat "$0" "$toolchain" "$stb_source"
  dpkg-query -W -f='${Package} ${Version}\n' g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix \
    binutils-mingw-w64-x86-64 mingw-w64-x86-64-dev libz-mingw-w64-dev cmake autoconf automake libtool
  # The header package's version is read from its source's listing too: apt reads that listing in a
  # fraction of the time it takes to read the binary one, which it does not keep cached here.
  apt-cache showsrc --only-source "${sources[@]}" tl-expected |
    awk '/^Package:/ {p = $2} /^Version:/ {print p, $2}' | sort -u
)
key=$(printf '%s' "$key_input" | sha256sum | cut -c1-16)
prefix=${KDX_WINDOWS_PREFIX:-$HOME/.cache/kestrelon/mingw-$key}
# One build of a prefix at a time: a second run waits for the first and then reuses its result.
mkdir -p "$(dirname "$prefix")"
exec 9>"$prefix.lock"
flock 9
if [ -f "$prefix/.complete" ]; then
  echo "$prefix"
  exit 0
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
trap 'exit 1' INT TERM  # the scratch folder goes also when the build is stopped
rm -rf "$prefix"
mkdir -p "$prefix" "$work/logs"
cd "$work"  # some builds treat a relative install folder as relative to where they run
echo "windows-deps: building into $prefix" >&2
started=$(date +%s)

cc="$triple-gcc-posix"
cxx="$triple-g++-posix"
ar="$triple-gcc-ar-posix"

# Fetches a source package (patches applied), trying the newest version first: a mirror may list a
# version whose files it does not serve yet. Prints the unpacked folder.
fetch() {
  local p=$1 v
  mkdir -p "$work/src/$p"
  for v in $(source_versions "$p"); do
    if (cd "$work/src/$p" && apt-get source -qq "$p=$v" >&2); then
      find "$work/src/$p" -mindepth 1 -maxdepth 1 -type d
      return 0
    fi
  done
  echo "no version of $p could be fetched" >&2
  return 1
}

# Optimised as Debian builds its libraries (-O2): this compiles faster than CMake's -O3.
cmake_build() {  # name, source folder, options...
  local name=$1 src=$2
  shift 2
  [ -d "$src" ] &&
    cmake -S "$src" -B "$work/build/$name" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
      -DCMAKE_BUILD_TYPE=Release -DCMAKE_C_FLAGS_RELEASE="-O2 -DNDEBUG" -DCMAKE_CXX_FLAGS_RELEASE="-O2 -DNDEBUG" \
      -DCMAKE_INSTALL_PREFIX="$prefix" -DCMAKE_PREFIX_PATH="$prefix" \
      -DCMAKE_INSTALL_LIBDIR=lib -DBUILD_SHARED_LIBS=OFF -DBUILD_TESTING=OFF "$@" &&
    cmake --build "$work/build/$name" -j "$jobs" &&
    cmake --install "$work/build/$name"
}

write_pc() {  # name, description, version, libs, requires, include subfolder
  mkdir -p "$prefix/lib/pkgconfig"
  cat >"$prefix/lib/pkgconfig/$1.pc" <<EOF
prefix=$prefix
libdir=\${prefix}/lib
includedir=\${prefix}/include$6

Name: $1
Description: $2
Version: $3
Requires: $5
Libs: -L\${libdir} $4
Cflags: -I\${includedir}
EOF
}

build_fmt() {
  cmake_build fmt "$(fetch fmtlib)" -DFMT_DOC=OFF -DFMT_TEST=OFF -DFMT_INSTALL=ON
}

build_googletest() {
  cmake_build googletest "$(fetch googletest)" -DBUILD_GMOCK=ON -DINSTALL_GTEST=ON
}

build_libzip() {
  cmake_build libzip "$(fetch libzip)" -DENABLE_COMMONCRYPTO=OFF -DENABLE_GNUTLS=OFF -DENABLE_MBEDTLS=OFF \
    -DENABLE_OPENSSL=OFF -DENABLE_WINDOWS_CRYPTO=OFF -DENABLE_BZIP2=OFF -DENABLE_LZMA=OFF \
    -DBUILD_TOOLS=OFF -DBUILD_REGRESS=OFF -DBUILD_EXAMPLES=OFF -DBUILD_DOC=OFF
}

# HTTPS only, through the system's Schannel; certificates come from the system store or a CA file.
# The program sets none of the options that use cookies, MIME forms, .netrc, alt-svc or HSTS caches,
# DNS over HTTPS or the option-listing calls, so those are left out; so are the extra warning flags,
# each of which costs a configuration check.
build_curl() {
  cmake_build curl "$(fetch curl)" -DBUILD_CURL_EXE=OFF -DHTTP_ONLY=ON -DCURL_USE_SCHANNEL=ON \
    -DCURL_USE_OPENSSL=OFF -DCURL_USE_LIBSSH2=OFF -DUSE_LIBIDN2=OFF -DUSE_NGHTTP2=OFF -DCURL_ZLIB=OFF \
    -DCURL_BROTLI=OFF -DCURL_ZSTD=OFF -DENABLE_MANUAL=OFF -DENABLE_UNIX_SOCKETS=OFF \
    -DCURL_CA_BUNDLE=none -DCURL_CA_PATH=none -DPICKY_COMPILER=OFF \
    -DCURL_DISABLE_COOKIES=ON -DCURL_DISABLE_MIME=ON -DCURL_DISABLE_NETRC=ON -DCURL_DISABLE_ALTSVC=ON \
    -DCURL_DISABLE_HSTS=ON -DCURL_DISABLE_DOH=ON -DCURL_DISABLE_GETOPTIONS=ON
}

build_libpng() {
  cmake_build libpng "$(fetch libpng1.6)" -DPNG_SHARED=OFF -DPNG_TESTS=OFF -DPNG_EXECUTABLES=OFF \
    -Dld-version-script=OFF
}

# libjpeg-turbo's SIMD and C paths decode to the same pixels; the C path needs no assembler. Its
# install folders must be absolute.
build_libjpeg_turbo() {
  cmake_build libjpeg-turbo "$(fetch libjpeg-turbo)" -DCMAKE_INSTALL_LIBDIR="$prefix/lib" -DENABLE_SHARED=OFF \
    -DWITH_TURBOJPEG=OFF -DWITH_SIMD=OFF -DWITH_JAVA=OFF
}

build_glfw() {
  cmake_build glfw "$(fetch glfw3)" -DGLFW_BUILD_EXAMPLES=OFF -DGLFW_BUILD_TESTS=OFF -DGLFW_BUILD_DOCS=OFF
}

build_libsodium() {
  local src
  src=$(fetch libsodium) &&
    (cd "$src" && autoreconf -fi) &&
    mkdir -p "$work/build/libsodium" &&
    cd "$work/build/libsodium" &&
    "$src/configure" --host=$triple CC="$cc" CFLAGS=-O2 --prefix="$prefix" --disable-shared --enable-static \
      --disable-dependency-tracking --disable-ssp &&
    make -j "$jobs" -C src &&
    make -C src install &&
    make install-pkgconfigDATA
}

build_libdeflate() {
  local src
  src=$(fetch libdeflate) &&
    make -C "$src" -j "$jobs" CC="$cc" AR="$ar" libdeflatestatic.lib &&
    install -D -m 644 "$src/libdeflate.h" "$prefix/include/libdeflate.h" &&
    install -D -m 644 "$src/libdeflatestatic.lib" "$prefix/lib/libdeflate.a" &&
    write_pc libdeflate "DEFLATE, zlib and gzip compression" "$(basename "$src" | sed 's/^libdeflate-//')" -ldeflate "" ""
}

# stb's font rasteriser and rectangle packer as Debian builds them: Debian's ImGui uses these rather
# than the copies it bundles, and the fonts must come out as on Linux. The packer sorts stably, as
# glibc's qsort does, so the atlas is laid out as on Linux (see the source file).
build_stb() {
  local src
  src=$(fetch libstb) &&
    mkdir -p "$prefix/include/stb" "$work/build/stb" &&
    cp "$src"/*.h "$prefix/include/stb/" &&
    "$cc" -O2 -fwrapv -I"$src" -c "$stb_source" -o "$work/build/stb/stb_rect_pack_truetype.o" &&
    "$ar" rcs "$prefix/lib/libstb.a" "$work/build/stb/stb_rect_pack_truetype.o" &&
    write_pc stb "font rasteriser and rectangle packer" 0.0 -lstb "" /stb
}

# Header-only packages, from their architecture-independent binary packages.
build_headers() {
  local p
  mkdir -p "$work/debs" "$prefix/include" "$prefix/share/cmake"
  for p in "${header_debs[@]}"; do
    (cd "$work/debs" && apt-get download -qq "$p") &&
      dpkg-deb -x "$work/debs/$p"_*.deb "$work/debs/root" || return 1
  done
  cp -r "$work/debs/root/usr/include/." "$prefix/include/" &&
    cp -r "$work/debs/root/usr/share/cmake/." "$prefix/share/cmake/"
}

# Dear ImGui with its GLFW and OpenGL 3 back ends, compiled as Debian compiles it (after GLFW and stb).
build_imgui() {
  local src f pids=()
  src=$(fetch imgui) || return 1
  mkdir -p "$prefix/include/imgui/backends" "$work/build/imgui"
  for f in imgui.cpp imgui_draw.cpp imgui_tables.cpp imgui_widgets.cpp imgui_demo.cpp \
    backends/imgui_impl_glfw.cpp backends/imgui_impl_opengl3.cpp; do
    "$cxx" -O2 -I"$src" -I"$prefix/include" \
      -DIMGUI_DISABLE_STB_RECT_PACK_IMPLEMENTATION -DIMGUI_STB_RECT_PACK_FILENAME='<stb/stb_rect_pack.h>' \
      -DIMGUI_DISABLE_STB_TRUETYPE_IMPLEMENTATION -DIMGUI_STB_TRUETYPE_FILENAME='<stb/stb_truetype.h>' \
      -c "$src/$f" -o "$work/build/imgui/$(basename "$f" .cpp).o" &
    pids+=($!)
  done
  for f in "${pids[@]}"; do wait "$f" || return 1; done
  "$ar" rcs "$prefix/lib/libimgui.a" "$work/build/imgui"/*.o &&
    cp "$src"/*.h "$prefix/include/imgui/" &&
    cp "$src"/backends/*.h "$prefix/include/imgui/backends/" &&
    write_pc imgui "Dear ImGui with its GLFW and OpenGL 3 back ends" \
      "$(basename "$src" | sed 's/^imgui-//; s/+.*//')" -limgui stb /imgui
}

# Runs build_<name> for each name given, one after another, in the background, with their output
# in the log of the first.
declare -A names began
failed=0
start() {
  echo "windows-deps: $*" >&2
  (for name in "$@"; do "build_$name" || exit 1; done >"$work/logs/$1.log" 2>&1) &
  names[$!]=$1
  began[$!]=$(date +%s)
}
wait_all() {
  local pid
  while [ ${#names[@]} -gt 0 ]; do
    if wait -n -p pid; then
      echo "windows-deps: ${names[$pid]} done in $(($(date +%s) - began[$pid])) s" >&2
    else
      echo "windows-deps: ${names[$pid]} failed; end of its log:" >&2
      tail -n 40 "$work/logs/${names[$pid]}.log" >&2
      failed=1
    fi
    unset "names[$pid]"
  done
}

# All packages build at once, each with all the jobs: most of their time goes to configuration checks
# that run one at a time, so their compile steps seldom overlap. Longest first, and the two longest
# ahead of the others for the processors; ImGui after GLFW and stb.
start curl
start libsodium
renice -n 5 -p $$ >/dev/null
start libzip
start libpng
start googletest
start glfw stb imgui
start libjpeg_turbo
start fmt
start libdeflate
start headers
wait_all
[ "$failed" = 0 ] || exit 1

rm -rf "$prefix/share/doc" "$prefix/share/man" "$prefix/bin"
echo "built in $(($(date +%s) - started)) s from: $key_input" >"$prefix/.complete"
echo "windows-deps: done in $(($(date +%s) - started)) s" >&2
echo "$prefix"
