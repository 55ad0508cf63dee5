#!/bin/sh
# The cost of every hostile file, as a user meets it: time and peak memory of one run of
# korvel-cli through every stage up to the drawn pages, at each grid; a file must be shown or
# refused within a second and 500 MB in a release build.
# usage: bench/hostile-files.sh [KORVEL_CLI] [FOLDER]
set -u
root=$(cd "$(dirname "$0")/.." && pwd)
cli=${1:-$root/build-bench/korvel-cli}
folder=${2:-$root/../shared/midi-hostile}
printf 'file\tresolution\tseconds\tpeak_kB\texit\n' # exit 3: refused
worst_s=0
worst_kb=0
for file in "$folder"/*.mid; do
    [ -f "$file" ] || continue
    for res in 1/8 1/16 1/32 1/8t 1/16t 1/32t; do
        out=$(/usr/bin/time -f '%e %M %x' "$cli" dump "$file" --stage draw --resolution "$res" \
            2>&1 >/dev/null | tail -n 1)
        set -- $out
        printf '%s\t%s\t%s\t%s\t%s\n' "$(basename "$file")" "$res" "$1" "$2" "$3"
        worst_s=$(echo "$1 $worst_s" | awk '{ print ($1 > $2) ? $1 : $2 }')
        worst_kb=$(echo "$2 $worst_kb" | awk '{ print ($1 > $2) ? $1 : $2 }')
    done
done
printf 'worst\t-\t%s\t%s\t-\n' "$worst_s" "$worst_kb"
