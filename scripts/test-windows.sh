#!/usr/bin/env bash
# Cross-builds kestrelon.exe and the test programs for Windows with mingw-w64 (libraries from
# scripts/windows-deps.sh) and runs them under wine: every test binary once, the program's
# integrity self-check, and its render-states run compared with the Linux goldens (each channel
# within the one level that processors of different makers may draw an edge apart).
# The window test gets a virtual X display; the HTTPS tests get their TLS servers from a Linux
# relay program (tests/tls_relay). Wine runs in its own prefix inside the build folder and
# writes only to files, so no pipe waits on a lingering wine server.
#
#   KDX_WINDOWS_BUILD   build folder (default build-windows)
#   KDX_JOBS            parallel compile jobs (default 4)
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
build="$root/${KDX_WINDOWS_BUILD:-build-windows}"
jobs=${KDX_JOBS:-4}
started=$(date +%s)

prefix=$(./scripts/windows-deps.sh | tail -n 1)
deps_done=$(date +%s)
mkdir -p "$build"
# pkg-config's answers stay in the CMake cache: a build folder configured with an older prefix is
# configured afresh, or it would go on linking the older libraries.
fresh=()
if [ -f "$build/CMakeCache.txt" ] && ! grep -qxF "CMAKE_PREFIX_PATH:UNINITIALIZED=$prefix" "$build/CMakeCache.txt"; then
  fresh=(--fresh)
fi
cmake "${fresh[@]}" -S . -B "$build" -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64.cmake -DCMAKE_PREFIX_PATH="$prefix" \
  -DCMAKE_BUILD_TYPE=Release -DKDX_BENCH=OFF >"$build/configure.log" 2>&1 ||
  { tail -n 40 "$build/configure.log"; exit 1; }
cmake --build "$build" -j "$jobs"
# The HTTPS tests' TLS servers run in a Linux program beside wine (the Windows build has no
# OpenSSL), built from this tree with the host's compiler into a folder of its own.
relay_build="$build/tls-relay"
cmake -S . -B "$relay_build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DKDX_BENCH=OFF >"$build/tls-relay.log" 2>&1 &&
  cmake --build "$relay_build" -j "$jobs" --target kdx_tls_relay >>"$build/tls-relay.log" 2>&1 ||
  { tail -n 40 "$build/tls-relay.log"; exit 1; }
build_done=$(date +%s)

logs="$build/windows-results"
rm -rf "$logs"
mkdir -p "$logs"
export WINEPREFIX="$build/wine"
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="  # no Mono or Gecko installer prompts
unset DISPLAY WAYLAND_DISPLAY

xvfb_pid=""
relay_pid=""
finish() {
  wineserver -k >/dev/null 2>&1 || true
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true
  [ -n "$relay_pid" ] && kill "$relay_pid" 2>/dev/null || true
}
trap finish EXIT

wineboot --init >"$logs/wineboot.log" 2>&1
# A crashing program ends at once instead of waiting in wine's debugger.
wine reg add 'HKLM\Software\Microsoft\Windows NT\CurrentVersion\AeDebug' /v Debugger /d '' /f \
  >>"$logs/wineboot.log" 2>&1
wineserver -w

# A virtual X display for the window test: wine's window and OpenGL drivers draw through it.
if command -v Xvfb >/dev/null; then
  Xvfb -displayfd 1 -screen 0 1920x1080x24 -nolisten tcp >"$logs/xvfb.display" 2>"$logs/xvfb.log" &
  xvfb_pid=$!
  for _ in $(seq 100); do
    [ -s "$logs/xvfb.display" ] && break
    sleep 0.1
  done
  if [ -s "$logs/xvfb.display" ]; then
    export DISPLAY=":$(head -n 1 "$logs/xvfb.display")"
  else
    echo "windows: Xvfb did not start; the window test will skip"
  fi
fi

failed=()
# The TLS relay prints its control port first; the test programs find it in KDX_TLS_RELAY_PORT
# (without it their HTTPS tests skip). It also ends by itself when this script does.
"$relay_build/tests/kdx_tls_relay" "$logs/tls-relay" >"$logs/tls-relay.port" 2>"$logs/tls-relay.err" &
relay_pid=$!
for _ in $(seq 100); do
  grep -qE '^[0-9]+$' "$logs/tls-relay.port" && break
  sleep 0.1
done
if grep -qE '^[0-9]+$' "$logs/tls-relay.port"; then
  export KDX_TLS_RELAY_PORT=$(head -n 1 "$logs/tls-relay.port")
else
  failed+=("the TLS relay did not start (the HTTPS tests skip)")
  cat "$logs/tls-relay.err"
fi

# The tests of deletions that must never follow a link need links to a folder of the player's,
# which wine cannot make itself: they are made here from the Linux side, where wine presents a
# link to a folder as a reparse point, and the tests find them through KDX_LINK_SCENE
# (tests/support/links.hpp describes the folder; link_scene.cpp makes the same one elsewhere).
scene="$WINEPREFIX/drive_c/kdx_link_scene"
rm -rf "$scene"
mkdir -p "$scene/player/deep" "$scene/tree" "$scene/data_inner/staging"
printf 'photo' >"$scene/player/photo.jpg"
printf 'notes' >"$scene/player/deep/notes.txt"
printf 'own' >"$scene/tree/own.txt"
printf 'half a rebuild' >"$scene/data_inner/staging/half.pak"
for link in tree_link tree/inner tree/sub/inner data_link/staging data_inner/staging/inner; do
  mkdir -p "$(dirname "$scene/$link")"
  ln -s "$scene/player" "$scene/$link"
done
export KDX_LINK_SCENE=$(winepath -w "$scene")

passed_total=0
failed_total=0
for exe in "$build"/tests/*_tests.exe; do
  name=$(basename "$exe" .exe)
  echo "windows: $name"
  rc=0
  timeout 600 wine "$exe" --gtest_output="xml:$(winepath -w "$logs/$name.xml" 2>/dev/null)" >"$logs/$name.out" 2>&1 ||
    rc=$?
  wineserver -w
  passed=$(grep -aoE '^\[  PASSED  \] [0-9]+' "$logs/$name.out" | grep -oE '[0-9]+$' || echo 0)
  failures=$({ grep -aoE '^\[  FAILED  \] [A-Za-z_][^ ,]*' "$logs/$name.out" || true; } | sort -u | wc -l)
  passed_total=$((passed_total + passed))
  failed_total=$((failed_total + failures))
  # A program that crashed before its summary has no such lines: it is reported below, not here.
  { grep -aE '^\[  (PASSED  |SKIPPED |FAILED  )\]' "$logs/$name.out" || true; } | sed 's/^/  /' | sort -u | head -n 40
  if [ "$rc" -ne 0 ]; then
    failed+=("$name (exit $rc)")
    [ "$failures" -gt 0 ] || { echo "  no summary; end of its output:"; tail -n 20 "$logs/$name.out"; }
  fi
done

program="$build/src/manager/kestrelon.exe"
echo "windows: kestrelon.exe --self-check"
rc=0
wine "$program" --self-check >"$logs/self-check.out" 2>"$logs/self-check.err" || rc=$?
wineserver -w
if [ "$rc" -eq 0 ] && grep -q '^SELF-CHECK OK' "$logs/self-check.out"; then
  echo "  SELF-CHECK OK"
else
  failed+=("kestrelon.exe --self-check (exit $rc)")
  cat "$logs/self-check.out" "$logs/self-check.err"
fi

echo "windows: kestrelon.exe --render-states"
images="$logs/render-states"
rc=0
wine "$program" --render-states "$(winepath -w "$images")" >"$logs/render-states.out" 2>"$logs/render-states.err" || rc=$?
wineserver -w
goldens="$root/tests/manager/goldens"
if [ "$rc" -ne 0 ]; then
  failed+=("kestrelon.exe --render-states (exit $rc)")
  cat "$logs/render-states.err"
elif ! compgen -G "$goldens/*.png" >/dev/null; then
  echo "  no goldens in tests/manager/goldens: the comparison is skipped"
elif ! python3 scripts/compare-png-pixels.py "$goldens" "$images"; then
  failed+=("kestrelon.exe --render-states images")
fi

finish
trap - EXIT
echo "windows: dependencies $((deps_done - started)) s, build $((build_done - deps_done)) s," \
  "tests $(($(date +%s) - build_done)) s"
echo "windows: $passed_total passed, $failed_total failed"
if [ ${#failed[@]} -gt 0 ]; then
  printf 'windows: FAILED %s\n' "${failed[@]}"
  echo "windows: logs in $logs"
  exit 1
fi
