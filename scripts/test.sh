#!/usr/bin/env bash
# Builds everything with AddressSanitizer + UndefinedBehaviorSanitizer and runs every test, then
# builds the fuzz targets with clang and gives each a short bounded run over its corpus, then
# cross-builds the Windows program and runs its tests under wine.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/install-deps.sh
jobs=$(nproc)

# The Windows libraries take minutes to build the first time (then they are reused from outside the
# clone), mostly in configuration checks that run one at a time. They build meanwhile, at a lower
# priority so the Linux build and tests keep the processors they need, with their output in a log.
windows_build=${KDX_WINDOWS_BUILD:-build-windows}
mkdir -p "$windows_build"
deps_log="$windows_build/windows-deps.log"
setsid nice -n 10 ./scripts/windows-deps.sh >"$deps_log" 2>&1 &
deps_pid=$!
stop_windows_deps() { [ -z "$deps_pid" ] || kill -TERM -- "-$deps_pid" 2>/dev/null || true; }
trap stop_windows_deps EXIT

cmake -S . -B build-asan -G Ninja -DKDX_SANITIZE=ON -DCMAKE_BUILD_TYPE=Debug
cmake --build build-asan -j "$jobs"
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
ctest --test-dir build-asan --output-on-failure -j "$jobs"

CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DKDX_FUZZ=ON -DKDX_TESTS=OFF -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build-fuzz -j "$jobs"
./scripts/fuzz-smoke.sh build-fuzz "${KDX_FUZZ_SECONDS:-5}"

rc=0
wait "$deps_pid" || rc=$?
deps_pid=""
if [ "$rc" -ne 0 ]; then
  echo "windows: the Windows libraries did not build (exit $rc); end of $deps_log:"
  tail -n 60 "$deps_log"
  exit 1
fi
grep -h '^windows-deps: done' "$deps_log" || true
KDX_JOBS=$jobs ./scripts/test-windows.sh
