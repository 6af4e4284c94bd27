#!/usr/bin/env bash
# Installs every Debian 12 package that the build, the tools and the tests need. Idempotent.
set -euo pipefail

packages=(
  # build
  build-essential cmake ninja-build pkg-config clang libclang-rt-14-dev
  # media decode, speed change, vector intrinsics on x86
  libavformat-dev libavcodec-dev libavutil-dev libswscale-dev libswresample-dev libsonic-dev libsimde-dev
  # window, input, audio, OpenGL ES 2.0 (Mesa software rendering)
  libsdl2-dev libegl-dev libgles-dev libegl-mesa0 libgl1-mesa-dri
  # 2D drawing and text
  libcairo2-dev libpango1.0-dev fonts-dejavu-core
  # system player stand-in
  libgstreamer1.0-dev libgstreamer-plugins-base1.0-dev gstreamer1.0-plugins-base
  gstreamer1.0-plugins-good gstreamer1.0-libav
  # sockets, XML, service publication, encodings, property lists, HTML pages and URLs
  libboost1.74-dev libpugixml-dev libavahi-client-dev libicu-dev libplist-dev libgumbo-dev
  libcurl4-openssl-dev
  # tests and tools
  libgtest-dev libgmock-dev libbenchmark-dev ffmpeg curl python3 lftp minidlna iproute2
  xvfb xauth chromium chromium-driver
  # kernels checked on real NEON semantics
  g++-arm-linux-gnueabihf qemu-user
)

# Fast path: nothing to do when every package is installed already.
if dpkg-query -W -f='${db:Status-Abbrev}\n' "${packages[@]}" 2>/dev/null | grep -qv '^ii' ||
   [ "$(dpkg-query -W -f='${db:Status-Abbrev}\n' "${packages[@]}" 2>/dev/null | wc -l)" -ne "${#packages[@]}" ]; then
  :
else
  exit 0
fi

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update
$SUDO apt-get install -y --no-install-recommends "${packages[@]}"
