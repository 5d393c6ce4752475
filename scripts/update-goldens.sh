#!/usr/bin/env bash
# Renders the golden images anew: the screens' frames into tests/screens/golden/ and the program's
# 30 render-state images into tests/manager/goldens/. Look at every changed image before committing
# it: the tests compare rendered frames with these pixel for pixel.
set -euo pipefail
cd "$(dirname "$0")/.."
cmake -S . -B build-asan -G Ninja -DKDX_SANITIZE=ON -DCMAKE_BUILD_TYPE=Debug >/dev/null
cmake --build build-asan --target kdx_screens_tests kestrelon
mkdir -p tests/screens/golden
KDX_UPDATE_GOLDENS=1 build-asan/tests/kdx_screens_tests --gtest_filter='Golden*'
build-asan/src/manager/kestrelon --render-states tests/manager/goldens >/dev/null
git status --short tests/screens/golden tests/manager/goldens
