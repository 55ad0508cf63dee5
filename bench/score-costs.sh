#!/bin/sh
# What a MusicXML score costs to write, against what it writes: for the largest real sample,
# every file of ../shared/midi-hostile and a file of a hundred bytes asking for 49,990 bars of
# rests, at 1/16 and 1/32, the seconds and peak memory of `korvel-cli export --format
# musicxml`, the peak of the same run up to the rounded table without the score (`dump
# --stage lists`), the megabytes written, and the seconds per megabyte against the real
# sample's. The score is written measure by measure, so the writer adds little to the peak;
# a score far larger than its song could mean is refused (exit 3) before it is written.
# usage: bench/score-costs.sh [KORVEL_CLI] [REAL_FOLDER] [HOSTILE_FOLDER]
set -u
. "$(dirname "$0")/costs-common.sh"

# Two staves of silent bars, a note at the start and one 49,989 bars later on each: few beats,
# so only the score's own limit refuses it.
"${PYTHON:-python3}" "$root/bench/make-limit-songs.py" "$work" >/dev/null

printf 'file\tresolution\tseconds\tpeak_kB\ttable_peak_kB\tMB\ts_per_MB\tvs_real\texit\n'
base=""
for file in "$largest" "$work/long-2-16-rests.mid" "$hostile"/*.mid; do
    [ -f "$file" ] || continue
    for res in 1/16 1/32; do
        rm -f "$work/score.musicxml"
        measure "$cli" dump "$file" --stage lists --resolution "$res"
        table_kb=$peak_kb
        measure "$cli" export "$file" --format musicxml --out "$work/score" --resolution "$res"
        bytes=$(stat -c %s "$work/score.musicxml" 2>/dev/null || echo 0)
        per=$(echo "$seconds $bytes" | awk '{ printf ($2 > 0) ? "%.3f" : "-", $1 * 1048576 / ($2 > 0 ? $2 : 1) }')
        [ -z "$base" ] && [ "$per" != "-" ] && base=$per
        vs=$(echo "$per $base" | awk '{ printf ($1 == "-" || $2 + 0 == 0) ? "-" : "%.1f", $1 / ($2 + 0 == 0 ? 1 : $2) }')
        printf '%s\t%s\t%s\t%s\t%s\t%s\t%s\t%s\t%s\n' "$(basename "$file")" "$res" "$seconds" \
            "$peak_kb" "$table_kb" "$(echo "$bytes" | awk '{ printf "%.1f", $1 / 1048576 }')" "$per" \
            "$vs" "$status"
    done
done
