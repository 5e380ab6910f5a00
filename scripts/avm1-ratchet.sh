#!/bin/bash
# Runs every movie of the AVM1 corpus with vellumo-cli run and adds the ones
# that now print exactly their output.txt to tests/avm1/known-passing.txt.
# Usage: scripts/avm1-ratchet.sh [BUILD_DIR]   (default: build)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cli="$root/${1:-build}/app/vellumo-cli"
corpus="$root/../shared/corpus/avm1"
list="$root/tests/avm1/known-passing.txt"
[ -x "$cli" ] || { echo "no vellumo-cli at $cli: build first" >&2; exit 1; }
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

check() {
    local dir=$1 name args frames ticks
    name=$(basename "$dir")
    [ -f "$dir/test.toml" ] && [ -f "$dir/test.swf" ] || return 0
    frames=$(sed -n 's/^num_frames *= *\([0-9]*\).*/\1/p' "$dir/test.toml" | head -1)
    ticks=$(sed -n 's/^num_ticks *= *\([0-9]*\).*/\1/p' "$dir/test.toml" | head -1)
    if [ -n "$ticks" ]; then args="--ticks $ticks"; else args="--frames ${frames:-1}"; fi
    if (cd "$dir" && timeout 20 "$cli" run test.swf $args 2>/dev/null) | cmp -s - "$dir/output.txt"; then
        echo "$name"
    fi
}
export -f check
export cli
find "$corpus" -mindepth 1 -maxdepth 1 -type d | sort | xargs -P "$(nproc)" -I{} bash -c 'check "$@"' _ {} > "$tmp/passing"
touch "$list"
sort -u "$list" "$tmp/passing" | grep -v '^$' > "$tmp/merged"
added=$(comm -13 <(sort -u "$list") "$tmp/merged" | wc -l)
cp "$tmp/merged" "$list"
total=$(find "$corpus" -mindepth 1 -maxdepth 1 -type d | wc -l)
echo "passing now: $(wc -l < "$tmp/passing") of $total; added to the list: $added"
