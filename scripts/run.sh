#!/usr/bin/env bash
# Builds the program (optimised) and starts it with the given arguments.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/install-deps.sh
cmake -S . -B build-release -G Ninja -DCMAKE_BUILD_TYPE=Release -DKDX_TESTS=OFF
cmake --build build-release -j "$(nproc)" --target kestrelon
exec ./build-release/src/manager/kestrelon "$@"
