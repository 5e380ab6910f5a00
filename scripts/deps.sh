#!/usr/bin/env bash
# Installs the Debian packages that building, running and testing Vellumo need.
# A quick no-op when everything is already there; apt-get update runs only when
# something has to be installed.
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config clang libclang-rt-14-dev
  qt6-base-dev qt6-base-dev-tools libqt6svg6 libgl-dev
  libpugixml-dev
  libavcodec-dev libavformat-dev libavutil-dev libswresample-dev
  libjpeg62-turbo-dev libpng-dev libgif-dev
  libfreetype-dev libfontconfig-dev fonts-liberation fonts-dejavu-core
  zlib1g-dev liblzma-dev
  libsdl2-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  lua5.4
  xvfb xauth imagemagick openbox
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

echo "deps: installing ${missing[*]}"
sudo_cmd=()
if [ "$(id -u)" -ne 0 ]; then sudo_cmd=(sudo); fi
export DEBIAN_FRONTEND=noninteractive
if ! "${sudo_cmd[@]}" apt-get install -y --no-install-recommends "${missing[@]}" >/tmp/vellumo-deps.log 2>&1; then
  "${sudo_cmd[@]}" apt-get update >>/tmp/vellumo-deps.log 2>&1
  "${sudo_cmd[@]}" apt-get install -y --no-install-recommends "${missing[@]}" >>/tmp/vellumo-deps.log 2>&1 || {
    echo "deps: apt-get failed, see /tmp/vellumo-deps.log" >&2
    tail -20 /tmp/vellumo-deps.log >&2
    exit 1
  }
fi
