#!/usr/bin/env bash
# Renders the screens' golden images anew into tests/screens/golden/. Look at every changed image
# before committing it: the tests compare rendered frames with these pixel for pixel.
set -euo pipefail
cd "$(dirname "$0")/.."
cmake -S . -B build-asan -G Ninja -DKDX_SANITIZE=ON -DCMAKE_BUILD_TYPE=Debug >/dev/null
cmake --build build-asan --target kdx_screens_tests
mkdir -p tests/screens/golden
KDX_UPDATE_GOLDENS=1 build-asan/tests/kdx_screens_tests --gtest_filter='Golden*'
git status --short tests/screens/golden
