#!/usr/bin/env bash
# Installs the Debian packages the build and the tests need, only those missing.
set -euo pipefail
packages=(
  build-essential cmake ninja-build pkg-config clang libclang-rt-14-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  # libicu-dev only for the test that checks the lower-case table against ICU
  libssl-dev openssl libsodium-dev libicu-dev libzip-dev libminizip-dev libdeflate-dev zlib1g-dev
  libcurl4-openssl-dev libfmt-dev libexpected-dev
  libpng-dev libjpeg62-turbo-dev libimgui-dev libglfw3-dev libgl-dev
  xvfb xauth libgl1-mesa-dri
  # The Windows build (scripts/windows-deps.sh, scripts/test-windows.sh): the cross compiler, the
  # tools that build its libraries from Debian's source packages, and wine to run the tests.
  g++-mingw-w64-x86-64-posix libz-mingw-w64-dev dpkg-dev autoconf automake libtool wine wine64 python3
)
missing=()
for p in "${packages[@]}"; do
  dpkg -s "$p" >/dev/null 2>&1 || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  sudo_cmd=""
  [ "$(id -u)" -ne 0 ] && sudo_cmd="sudo"
  $sudo_cmd apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo_cmd apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
