#!/bin/sh
# The README's GNU parallel recipe for a corpus cut into shards, run on this machine over the
# shared samples in shards of three: the merged table equals one run over the whole list.
# Skipped (77) without the shared files, except in CI (CI=true), where that fails.
# usage: tests/cli/harmony-shards.sh KORVEL_CLI SHARED_MIDI README
set -eu
cli=$1
shared=$2
readme=$3
case $cli in /*) ;; *) cli=$(pwd)/$cli ;; esac
if [ ! -d "$shared" ]; then
    echo "the shared MIDI files are not there: $shared is missing"
    [ "${CI:-}" = true ] && exit 1
    exit 77
fi
command -v parallel >/dev/null || { echo "GNU parallel is missing (scripts/install-deps.sh)"; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# The recipe's lines after its first, which names the corpus, the hosts and the shard size.
sed -n '/^<!-- harmony-shards -->$/,/^<!-- end -->$/p' "$readme" | sed -n '/^```sh$/,/^```$/p' |
    sed '1,2d;$d' >"$work/recipe.sh"
[ -s "$work/recipe.sh" ] || { echo "no recipe in $readme"; exit 1; }

cd "$work"
PATH=$(dirname "$cli"):$PATH
export PATH
corpus=$shared hosts=: size=3
. ./recipe.sh 2>"$work/parallel.err"

status=0
[ "$(ls shard-???? | wc -l)" -gt 1 ] || { echo "one shard: nothing was cut"; status=1; }
find "$corpus" -iname '*.mid' -print0 | sort -z | korvel-cli harmony --files-from - >single.csv
if ! cmp -s harmony.csv single.csv; then
    echo "the merged table differs from a single run:"
    diff single.csv harmony.csv | head -n 20
    status=1
fi
rows=$(($(wc -l <single.csv) - 1))
[ "$rows" -gt 1000 ] || { echo "only $rows rows"; status=1; }
exit $status
