#!/usr/bin/env bash
# Installs what the build needs on Debian 12 (run as root, or with sudo at hand).
#   tools/install-deps.sh          build and run the program
#   tools/install-deps.sh --test   also everything the tests and benchmarks use
set -euo pipefail
cd "$(dirname "$0")/.."

with_tests=0
[ "${1:-}" = "--test" ] && with_tests=1

as_root=()
[ "$(id -u)" -eq 0 ] || as_root=(sudo)

packages=(
  build-essential cmake pkg-config
  libbrotli-dev
  libgtk-4-dev libwebkitgtk-6.0-dev
  libgstreamer1.0-dev libgstreamer-plugins-base1.0-dev
  gstreamer1.0-plugins-base gstreamer1.0-plugins-good gstreamer1.0-plugins-bad gstreamer1.0-libav
  gstreamer1.0-gl libgl1-mesa-dri
  libgtest-dev libgmock-dev libbenchmark-dev
)
if [ "$with_tests" -eq 1 ]; then
  packages+=(
    clang libclang-rt-14-dev python3 gstreamer1.0-tools
    chromium xvfb xauth openbox xdotool x11-utils imagemagick ffmpeg
    sway xwayland grim foot x11-xserver-utils dbus-daemon libwayland-dev libwayland-bin libxkbcommon-dev
    fonts-dejavu-core fonts-dejavu-extra fonts-liberation
    dpkg-dev file lintian desktop-file-utils appstream
  )
  command -v node >/dev/null 2>&1 || packages+=(nodejs npm)
fi

export DEBIAN_FRONTEND=noninteractive
"${as_root[@]}" apt-get update -q
"${as_root[@]}" apt-get install -y -q "${packages[@]}"

if [ "$with_tests" -eq 1 ]; then
  npm ci --no-audit --no-fund
fi
