#!/usr/bin/env bash
# Configures and builds Vellumo into build/ (the application folder is build/app/).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${VELLUMO_BUILD_DIR:-$root/build}
jobs=${VELLUMO_JOBS:-$(nproc)}
if [ ! -f "$build/build.ninja" ]; then
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
fi
cmake --build "$build" -j "$jobs"
