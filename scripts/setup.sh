#!/usr/bin/env bash
# Installs what building and testing ZembraW needs on a Debian machine:
# the native and MinGW compilers, Wine for both Windows targets, a JDK,
# GoogleTest, zlib (the bundler reads jar manifests), nlohmann's JSON
# library (its config file), Maven with the plugins of an offline build of
# the Maven plugin and Gradle, and the tools the end-to-end tests use. Does nothing when
# everything is already there.
set -euo pipefail

need=()
have_pkg() { dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q 'install ok installed'; }

packages=(
  build-essential cmake ninja-build pkg-config
  g++-mingw-w64-i686 g++-mingw-w64-x86-64 binutils-mingw-w64-i686 binutils-mingw-w64-x86-64
  openjdk-17-jdk-headless googletest libgtest-dev zlib1g-dev libz-mingw-w64-dev
  zip unzip python3 locales xvfb xdotool imagemagick valgrind clang clang-format libclang-rt-14-dev
  wine wine64 procps icoutils osslsigncode openssl
  nlohmann-json3-dev gradle maven libmaven-plugin-tools-java libmaven-compiler-plugin-java
  libmaven-resources-plugin-java libmaven-jar-plugin-java libmaven-install-plugin-java libsurefire-java zenity
  shared-mime-info desktop-file-utils libglib2.0-bin xdg-utils
  flake8 python3-pep8-naming
)
for p in "${packages[@]}"; do have_pkg "$p" || need+=("$p"); done
have_pkg wine32:i386 || need+=("wine32:i386")

if [ ${#need[@]} -eq 0 ]; then
  exit 0
fi

if [ "$(id -u)" -ne 0 ]; then
  echo "setup: missing packages (${need[*]}); run this script as root" >&2
  exit 1
fi

export DEBIAN_FRONTEND=noninteractive
if ! dpkg --print-foreign-architectures | grep -qx i386; then
  dpkg --add-architecture i386
fi
apt-get update -qq
apt-get install -y -qq --no-install-recommends "${need[@]}" >/dev/null
echo "setup: installed ${need[*]}"
