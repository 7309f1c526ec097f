#!/usr/bin/env bash
# Cross-compiles the engine and its GoogleTest programs for 64-bit Windows with mingw-w64 and runs
# them under Wine: one Wine prefix made for this run in a temporary folder, one wineserver kept
# running for all the programs. PENWICK_SKIP_WINDOWS=1 skips the whole step (for quick local runs).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
if [ "${PENWICK_SKIP_WINDOWS:-0}" = "1" ]; then
  echo "Windows build and tests skipped (PENWICK_SKIP_WINDOWS=1)."
  exit 0
fi

deps="$root/build-windows/deps"
build="$root/build-windows/build"
"$root/scripts/windows-deps.sh" "$deps"

launcher=()
command -v ccache >/dev/null 2>&1 && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$root/cmake/toolchains/mingw-w64-x86_64.cmake" \
  -DPENWICK_WINDOWS_PREFIX="$deps" -DCMAKE_BUILD_TYPE=Release -DPENWICK_BUILD_APP=OFF \
  -DPENWICK_BUILD_BENCHMARKS=OFF "${launcher[@]}" >/dev/null
cmake --build "$build" --parallel "$(nproc)"

wine_home="$(mktemp -d)"
export WINEPREFIX="$wine_home/prefix" WINEARCH=win64 WINEDEBUG=-all
# No Mono or Gecko installer dialogs in a prefix that no person looks at.
export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
cleanup() {
  wineserver -k >/dev/null 2>&1 || true
  rm -rf "$wine_home"
}
trap cleanup EXIT
mkdir -p "$WINEPREFIX"
wineserver -p
wine wineboot --init >/dev/null 2>&1
ctest --test-dir "$build" --output-on-failure --timeout 600 -j "$(nproc)"
