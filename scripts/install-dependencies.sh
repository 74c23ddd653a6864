#!/usr/bin/env bash
# Installs the Debian packages the editor, its tests and its benchmarks need; does nothing when they are
# all there already.
set -euo pipefail

packages=(
  g++ cmake ninja-build pkg-config
  qt6-base-dev qt6-base-dev-tools libgl-dev zlib1g-dev qt6-image-formats-plugins
  libpng-dev libjpeg62-turbo-dev libxxhash-dev
  fonts-urw-base35 fontconfig
  xvfb xauth xdotool x11-utils python3 strace
  libbenchmark-dev
  clang libclang-rt-14-dev
)

missing=()
for package in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" || missing+=("$package")
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "Installing: ${missing[*]}"
sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -qq
$sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
