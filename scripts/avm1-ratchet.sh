#!/bin/bash
# Runs every movie of the AVM1 corpus (nested folders too), each in its own
# process and judged as the ctest judges it, and adds the ones that now pass
# to tests/avm1/known-passing.txt.
# Usage: scripts/avm1-ratchet.sh [BUILD_DIR]   (default: build)
#        scripts/avm1-ratchet.sh --list [BUILD_DIR]   prints the passing ones only
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
listonly=0
if [ "${1:-}" = "--list" ]; then listonly=1; shift; fi
build="$root/${1:-build}"
case "${1:-}" in /*) build=$1 ;; esac
runner="$build/src/tests/avm1/avm1_corpus_tests"
corpus="$root/../shared/corpus/avm1"
list="$root/tests/avm1/known-passing.txt"
[ -x "$runner" ] || { echo "no corpus test runner at $runner: build first" >&2; exit 1; }
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

check() {
    local name=${1#"$corpus"/}
    name=${name%/test.toml}
    if VELLUMO_CORPUS_TEST=$name timeout 30 "$runner" --gtest_also_run_disabled_tests \
        --gtest_filter=Avm1Corpus.DISABLED_One >/dev/null 2>&1; then
        echo "$name"
    fi
}
export -f check
export runner corpus
find "$corpus" -name test.toml | sort | xargs -P "$(nproc)" -I{} bash -c 'check "$@"' _ {} | sort > "$tmp/passing"
total=$(find "$corpus" -name test.toml | wc -l)
if [ $listonly = 1 ]; then
    cat "$tmp/passing"
    echo "passing now: $(wc -l < "$tmp/passing") of $total" >&2
    exit 0
fi
touch "$list"
sort -u "$list" "$tmp/passing" | grep -v '^$' > "$tmp/merged"
added=$(comm -13 <(sort -u "$list") "$tmp/merged" | wc -l)
lost=$(comm -23 <(sort -u "$list") "$tmp/passing" | tr '\n' ' ')
cp "$tmp/merged" "$list"
echo "passing now: $(wc -l < "$tmp/passing") of $total; added to the list: $added"
[ -z "$lost" ] || echo "listed but failing now: $lost" >&2
