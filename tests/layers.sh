#!/bin/sh
# The layers of the program, read by their includes: a folder includes only from itself and
# from the layers below it, and nothing below the windows includes Qt.
# usage: tests/layers.sh [SOURCE_ROOT]
set -eu
root=${1:-$(cd "$(dirname "$0")/.." && pwd)}
cd "$root"

# Lowest first; folders on one line are siblings, which do not include each other.
layers="util
midi
song playback
rounding
analysis
notation
staff
pdf exchange
chain render
ui cli"

rank() {
    echo "$layers" | awk -v f="$1" '{ for (i = 1; i <= NF; ++i) if ($i == f) print NR }'
}

status=0
for folder in $(echo "$layers" | tr ' ' '\n'); do
    own=$(rank "$folder")
    for file in $(find "$folder" -name '*.cpp' -o -name '*.h' | sort); do
        for used in $(sed -n 's/^#include "\([a-z]*\)\/.*/\1/p' "$file" | sort -u); do
            [ "$used" = "$folder" ] && continue
            other=$(rank "$used")
            if [ -z "$other" ] || [ "$other" -ge "$own" ]; then
                echo "$file includes from $used/, which is not below $folder/"
                status=1
            fi
        done
        case $folder in ui | render | cli) ;;
        *)
            if grep -q '^#include <Q' "$file"; then
                echo "$file includes Qt, which only the windows and the page renderer use"
                status=1
            fi
            ;;
        esac
    done
done
exit $status
