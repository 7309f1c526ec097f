#!/usr/bin/env bash
# Builds the fuzz targets with clang's libFuzzer into build-fuzz/ and runs each one briefly from its
# seeds in tests/fixtures: the settings loader, the argument decoder, the skill file reader with the
# name repair, and the skill checks.
#   FUZZ_SECONDS (5): how long each target runs.
# Without clang, or with a clang that has no libFuzzer, it says so and succeeds.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds="${FUZZ_SECONDS:-5}"

if ! command -v clang++ >/dev/null 2>&1; then
  echo "fuzz: no clang++, the fuzz targets are not built"
  exit 0
fi
launcher=()
command -v ccache >/dev/null 2>&1 && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++ \
  -DPENWICK_BUILD_APP=OFF -DPENWICK_BUILD_TESTS=OFF -DPENWICK_BUILD_BENCHMARKS=OFF -DPENWICK_BUILD_FUZZ=ON \
  "${launcher[@]}" >/dev/null
if ! grep -q '^PENWICK_HAVE_LIBFUZZER:INTERNAL=1' build-fuzz/CMakeCache.txt; then
  echo "fuzz: clang++ has no libFuzzer, the fuzz targets are not built"
  exit 0
fi
cmake --build build-fuzz --parallel "$(nproc)" --target settings_fuzz arguments_fuzz frontmatter_fuzz skill_checks_fuzz

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
status=0
run() {
  local target="$1"
  shift
  mkdir -p "$work/$target/corpus" "$work/$target/crashes"
  # The seeds are copied: the fuzzer adds what it finds to the first folder it is given.
  for seeds in "$@"; do
    find "$seeds" -type f ! -name README.md | while read -r seed; do cp "$seed" "$work/$target/corpus/${seed//\//_}"; done
  done
  echo "fuzz: $target for ${seconds} s"
  if ! "build-fuzz/$target" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=0 \
    -artifact_prefix="$work/$target/crashes/" "$work/$target/corpus" >"$work/$target/log" 2>&1; then
    status=1
    tail -n 40 "$work/$target/log"
    for crash in "$work/$target/crashes"/*; do
      [ -e "$crash" ] && { echo "input that broke $target (base64):"; base64 "$crash"; }
    done
  else
    grep -E '^#[0-9]+.*DONE' "$work/$target/log" | tail -n 1 || true
  fi
}
run settings_fuzz tests/fixtures/fuzz/settings
run arguments_fuzz tests/fixtures/fuzz/arguments
run frontmatter_fuzz tests/fixtures/corpus
run skill_checks_fuzz tests/fixtures/corpus tests/fixtures/fuzz/skill-checks
exit "$status"
