#!/bin/sh
# Dumps every stage of korvel-cli for every sample, at each grid, with the default tracks
# and with all tracks, into OUTDIR; run it before and after a change and diff the folders.
# usage: tests/dump-all-stages.sh KORVEL_CLI OUTDIR [MIDI_DIR...]
set -eu
cli=$1
out=$2
shift 2
root=$(cd "$(dirname "$0")/.." && pwd)
[ $# -gt 0 ] || set -- "$root/data/samples" "$root/../shared/midi"
mkdir -p "$out"

stages="song loaded trackgrid info rounded grid lists changes analysis groups layout draw"
staff_stages="layout draw"

dump() { # name, then the options
    name=$1
    shift
    "$cli" dump "$@" >"$out/$name.out" 2>"$out/$name.err" || echo "exit $?" >>"$out/$name.err"
}

for dir in "$@"; do
    for file in "$dir"/*.mid; do
        [ -f "$file" ] || continue
        base=$(basename "$file" .mid)
        all=$("$cli" tracks "$file" 2>/dev/null | awk -F'\t' 'NR > 1 { print $1 }' | paste -sd, -)
        for res in 1/8 1/16 1/32; do
            r=$(echo "$res" | tr / _)
            for stage in $stages; do
                dump "$base.$r.$stage" "$file" --stage "$stage" --resolution "$res"
                [ -z "$all" ] ||
                    dump "$base.$r.$stage.all" "$file" --stage "$stage" --resolution "$res" --tracks "$all"
            done
            for stage in $staff_stages; do
                dump "$base.$r.$stage.norow" "$file" --stage "$stage" --resolution "$res" --no-analysis-row
                [ -z "$all" ] ||
                    dump "$base.$r.$stage.all.norow" "$file" --stage "$stage" --resolution "$res" \
                        --tracks "$all" --no-analysis-row
            done
        done
    done
done
