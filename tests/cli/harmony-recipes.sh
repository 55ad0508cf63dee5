#!/bin/sh
# The README's harmony recipes (pandas, csvkit, jq), run as they stand over a folder of the
# bundled and shared samples with a broken file among them: each line succeeds and tells
# something, the pandas sum of the seconds included.
# usage: tests/cli/harmony-recipes.sh KORVEL_CLI README SAMPLE...
set -eu
cli=$1
readme=$2
shift 2
case $cli in /*) ;; *) cli=$(pwd)/$cli ;; esac

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
sed -n '/^<!-- harmony-recipes -->$/,/^<!-- end -->$/p' "$readme" | sed -n '/^```sh$/,/^```$/p' |
    sed '1d;$d' >"$work/recipe.sh"
[ -s "$work/recipe.sh" ] || { echo "no recipes in $readme"; exit 1; }

mkdir "$work/music"
for f in "$@"; do cp "$f" "$work/music/"; done
printf 'MTh' >"$work/music/broken.mid"
cd "$work"
# Debian's python3 is the one with pandas, whatever python3 comes first on PATH.
PATH=$(dirname "$cli"):/usr/bin:$PATH
export PATH
# korvel-cli's own lines end with 6, a file having failed; the others must say nothing.
sh ./recipe.sh >out.txt 2>err.txt || true
fail=0
if grep -v "^korvel-cli: music/broken.mid: " err.txt | grep -q .; then
    echo "the recipes failed:"
    cat err.txt
    fail=1
fi
grep -q "broken.mid: file ends inside the header" err.txt || { echo "no failing file"; fail=1; }
grep -Eq '^\+ +[0-9]+$' out.txt || { echo "pandas counted no chords:"; head out.txt; fail=1; }
grep -Eq '^[0-9]+\.[0-9]+$' out.txt || { echo "pandas summed no seconds:"; cat out.txt; fail=1; }
grep -q "\"'+\": [0-9]" out.txt || { echo "csvstat counted nothing:"; cat out.txt; fail=1; }
grep -Eq '^ +[0-9]+ I$' out.txt || { echo "jq counted no Roman numerals:"; tail out.txt; fail=1; }
grep -q '^ok,' plain.csv 2>/dev/null || grep -q ',ok,' plain.csv || { echo "no plain table"; fail=1; }
exit $fail
