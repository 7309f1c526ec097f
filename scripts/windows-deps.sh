#!/usr/bin/env bash
# Builds what the engine's Windows build links, for mingw-w64, from Debian's own sources:
# GoogleTest (/usr/src/googletest), yaml-cpp and libzip (their Debian source packages; libzip on
# Debian's zlib for mingw) and nlohmann-json (header-only, Debian's copy). Installs them into the
# prefix given as the first argument.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
prefix="$(realpath -m "${1:-$root/build-windows/deps}")"
work="$prefix/.work"
toolchain="$root/cmake/toolchains/mingw-w64-x86_64.cmake"
[ -f "$prefix/.complete" ] && [ -f "$prefix/.libzip-complete" ] && exit 0

# `apt-get source` needs Debian's source index; a fresh machine lists binary packages only.
if ! apt-get indextargets --format '$(CREATED_BY)' 2>/dev/null | grep -qx Sources; then
  sudo_cmd=""
  [ "$(id -u)" -ne 0 ] && sudo_cmd="sudo"
  . /etc/os-release
  printf 'Types: deb-src\nURIs: http://deb.debian.org/debian\nSuites: %s\nComponents: main\nSigned-By: /usr/share/keyrings/debian-archive-keyring.gpg\n' \
    "$VERSION_CODENAME" | $sudo_cmd tee /etc/apt/sources.list.d/penwick-debian-src.sources >/dev/null
  $sudo_cmd apt-get update -qq
fi
rm -rf "$work"
mkdir -p "$work" "$prefix/include" "$prefix/share/cmake"
cross=(-G Ninja -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$prefix"
  -DBUILD_SHARED_LIBS=OFF)

# A prefix made before libzip was needed gets libzip alone.
if [ ! -f "$prefix/.libzip-complete" ]; then
  (cd "$work" && apt-get source -qq libzip >/dev/null 2>&1)
  zip_src="$(find "$work" -maxdepth 1 -type d -name 'libzip-*' | head -n1)"
  [ -n "$zip_src" ] || { echo "libzip sources not found (is deb-src enabled?)" >&2; exit 1; }
  cmake -S "$zip_src" -B "$work/libzip" "${cross[@]}" -DCMAKE_C_COMPILER=x86_64-w64-mingw32-gcc-posix \
    -DENABLE_COMMONCRYPTO=OFF -DENABLE_GNUTLS=OFF -DENABLE_MBEDTLS=OFF -DENABLE_OPENSSL=OFF \
    -DENABLE_WINDOWS_CRYPTO=OFF -DENABLE_BZIP2=OFF -DENABLE_LZMA=OFF -DENABLE_ZSTD=OFF \
    -DBUILD_TOOLS=OFF -DBUILD_REGRESS=OFF -DBUILD_EXAMPLES=OFF -DBUILD_DOC=OFF >/dev/null
  cmake --build "$work/libzip" --target install >/dev/null
  touch "$prefix/.libzip-complete"
fi
if [ -f "$prefix/.complete" ]; then
  rm -rf "$work"
  exit 0
fi

cp -r /usr/include/nlohmann "$prefix/include/"
cp -r /usr/share/cmake/nlohmann_json "$prefix/share/cmake/"

cmake -S /usr/src/googletest -B "$work/googletest" "${cross[@]}" -DCMAKE_CROSSCOMPILING_EMULATOR= >/dev/null
cmake --build "$work/googletest" --target install >/dev/null

(cd "$work" && apt-get source -qq yaml-cpp >/dev/null 2>&1)
yaml_src="$(find "$work" -maxdepth 1 -type d -name 'yaml-cpp-*' | head -n1)"
[ -n "$yaml_src" ] || { echo "yaml-cpp sources not found (is deb-src enabled?)" >&2; exit 1; }
cmake -S "$yaml_src" -B "$work/yaml-cpp" "${cross[@]}" -DYAML_CPP_BUILD_TESTS=OFF -DYAML_CPP_BUILD_TOOLS=OFF \
  -DYAML_CPP_BUILD_CONTRIB=OFF -DYAML_BUILD_SHARED_LIBS=OFF >/dev/null
cmake --build "$work/yaml-cpp" --target install >/dev/null

rm -rf "$work"
touch "$prefix/.complete"
