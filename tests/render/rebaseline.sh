#!/bin/sh
# Rewrites the renderer's golden PNGs from the current build, optionally only
# those whose scene name matches a pattern: tests/render/rebaseline.sh [GLOB].
# Look at every rewritten image before committing it.
set -e
cd "$(dirname "$0")/../.."
build=${BUILD_DIR:-build}
filter=${1:-*}
VELLUMO_REBASELINE=1 "$build/src/tests/render/test_render" --gtest_filter="Render/GoldenScene.MatchesGoldenImage/$filter"
git status --short tests/render/golden
