#!/usr/bin/env bash
# Sets everything up, builds, and runs every test: engine and shell tests through CTest, each fuzz
# target for a few seconds (scripts/fuzz.sh), the engine tests built for Windows and run under Wine
# (scripts/windows-test.sh; PENWICK_SKIP_WINDOWS=1 skips them), then the end-to-end tests that
# drive the real program under Xvfb.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
"$root/scripts/setup.sh"
"$root/scripts/build.sh"
cd "$root"
ctest --test-dir build --output-on-failure --timeout 300 -j "$(nproc)"
"$root/scripts/fuzz.sh"
"$root/scripts/windows-test.sh"
npm run --silent e2e
