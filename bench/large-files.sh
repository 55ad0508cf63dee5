#!/bin/sh
# Time and peak memory of korvel-cli on two files just below the reader's 64 MB, written by
# bench/make-large-songs.py: 15.7 million system exclusive events, and a title of 60 MB. Each
# is loaded (tracks, the info table), drawn, and written as every kind of page and score.
# usage: bench/large-files.sh [KORVEL_CLI] [FOLDER]   (FOLDER keeps the files between runs)
set -u
root=$(cd "$(dirname "$0")/.." && pwd)
cli=${1:-$root/build-bench/korvel-cli}
folder=${2:-$(mktemp -d)}
[ $# -ge 2 ] || trap 'rm -rf "$folder"' EXIT
[ -f "$folder/sysex-60mb.mid" ] && [ -f "$folder/title-60mb.mid" ] ||
    python3 "$root/bench/make-large-songs.py" "$folder" >/dev/null
out=$(mktemp -d)
trap 'rm -rf "$out"; [ $# -ge 2 ] || rm -rf "$folder"' EXIT
printf 'file\trun\tseconds\tpeak_kB\tpeak_per_file_byte\texit\n'
run() { # file, name of the run, then korvel-cli's arguments after the file
    file=$folder/$1
    name=$2
    command=$3
    shift 3
    set -- $(/usr/bin/time -f '%e %M %x' "$cli" "$command" "$file" "$@" 2>&1 >/dev/null | tail -n 1)
    bytes=$(wc -c <"$file")
    per=$(echo "$2 $bytes" | awk '{ printf "%.1f", $1 * 1024 / $2 }')
    printf '%s\t%s\t%s\t%s\t%s\t%s\n' "$(basename "$file")" "$name" "$1" "$2" "$per" "$3"
}
for f in sysex-60mb.mid title-60mb.mid; do
    run "$f" tracks tracks
    run "$f" info dump --stage info
    run "$f" draw dump --stage draw
    for format in pdf svg png musicxml; do
        run "$f" "$format" export --format "$format" --out "$out/${f%.mid}"
    done
done
