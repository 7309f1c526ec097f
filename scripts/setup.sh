#!/usr/bin/env bash
# Installs everything Penwick needs on Debian 12: the compiler tool chain (clang for the fuzz
# targets' libFuzzer), Qt 6 with WebEngine, the test tools, and the pinned npm packages that the
# pages are built from.
set -euo pipefail
cd "$(dirname "$0")/.."

packages=(
  build-essential cmake ninja-build pkg-config git clang
  qt6-base-dev qt6-base-dev-tools qt6-declarative-dev qt6-webengine-dev qt6-webengine-dev-tools qt6-webchannel-dev
  libqt6opengl6-dev libgl-dev libglx-dev libvulkan-dev
  nlohmann-json3-dev libyaml-cpp-dev libzip-dev libicu-dev libgtest-dev libgmock-dev googletest libbenchmark-dev
  xvfb xauth xdotool x11-utils imagemagick fonts-dejavu-core fonts-noto-color-emoji
  dbus-x11 findutils librsvg2-bin desktop-file-utils poppler-utils
  hunspell-en-us hunspell-en-gb hunspell-de-de hunspell-fr-classical hunspell-es
)
# The engine's Windows build and its tests under Wine (scripts/windows-test.sh).
[ "${PENWICK_SKIP_WINDOWS:-0}" = "1" ] ||
  packages+=(g++-mingw-w64-x86-64-posix mingw-w64-tools libz-mingw-w64-dev wine wine64 dpkg-dev googletest)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
# Node.js may come from another source than Debian (with its own npm); take Debian's only when absent.
command -v node >/dev/null 2>&1 || missing+=(nodejs)
command -v npm >/dev/null 2>&1 || missing+=(npm)
if [ ${#missing[@]} -gt 0 ]; then
  sudo_cmd=""
  [ "$(id -u)" -ne 0 ] && sudo_cmd="sudo"
  export DEBIAN_FRONTEND=noninteractive
  $sudo_cmd apt-get update -qq
  $sudo_cmd apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

if [ ! -d node_modules ] || [ package-lock.json -nt node_modules/.package-lock.json ]; then
  npm ci --no-audit --no-fund
fi
