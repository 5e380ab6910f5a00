#!/usr/bin/env bash
# Installs what is missing, builds, stages build/app/ and starts the player on FILE (or on nothing).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/deps.sh"
"$root/scripts/build.sh"
app=${VELLUMO_BUILD_DIR:-$root/build}/app
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] && [ "${QT_QPA_PLATFORM:-}" != offscreen ]; then
  cat >&2 <<MSG
There is no display to show the player on (DISPLAY is not set).
Start one, for example:  Xvfb :99 & DISPLAY=:99 scripts/run.sh ${1:-}
or use the headless commands of $app/vellumo-cli:
  vellumo-cli info FILE       vellumo-cli render FILE -o OUT.png
  vellumo-cli run FILE --frames N   vellumo-cli --help
MSG
  exit 1
fi
exec "$app/vellumo" "$@"
