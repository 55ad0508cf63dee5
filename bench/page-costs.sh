#!/bin/sh
# What staff pages cost to write as PDF and as SVG, against how many there are: for the largest
# real sample, every file of ../shared/midi-hostile and the songs of make-limit-songs.py, at
# 1/16 and 1/32, the seconds and peak memory of `korvel-cli export --format pdf|svg`, the
# pages written, the seconds per page and their ratio to the real sample's in the same format
# and grid. Pages are drawn, written and let go one at a time, so the peak is the rounded table's
# and a few pages; targets: at most 500 MB, and a page at most three times the real sample's.
# usage: bench/page-costs.sh [KORVEL_CLI] [REAL_FOLDER] [HOSTILE_FOLDER]
set -u
. "$(dirname "$0")/costs-common.sh"

"${PYTHON:-python3}" "$root/bench/make-limit-songs.py" "$work/songs" >/dev/null

pages_of() { # format
    if [ "$1" = pdf ]; then
        [ -f "$work/out/pages.pdf" ] && grep -a -o '/Type /Page /' "$work/out/pages.pdf" | wc -l ||
            echo 0
    else
        find "$work/out" -name 'pages*.svg' | wc -l
    fi
}

printf 'file\tresolution\tformat\tseconds\tpeak_kB\tpages\ts_per_page\tvs_real\texit\n'
for file in "$largest" "$hostile"/*.mid "$work"/songs/*.mid; do
    [ -f "$file" ] || continue
    for res in 1/16 1/32; do
        for format in pdf svg; do
            rm -rf "$work/out" && mkdir "$work/out"
            measure "$cli" export "$file" --format "$format" --out "$work/out/pages" \
                --resolution "$res"
            pages=$(pages_of "$format" | tr -d ' ')
            per=$(echo "$seconds $pages" | awk '{ printf ($2 > 0) ? "%.5f" : "-", $1 / ($2 > 0 ? $2 : 1) }')
            key=$(echo "base_${res}_$format" | tr / _)
            [ "$file" = "$largest" ] && eval "$key=$per"
            eval "base=\${$key:-}"
            vs=$(echo "$per $base" | awk '{ printf ($1 == "-" || $2 + 0 == 0) ? "-" : "%.2f", $1 / ($2 + 0 == 0 ? 1 : $2) }')
            printf '%s\t%s\t%s\t%s\t%s\t%s\t%s\t%s\t%s\n' "$(basename "$file")" "$res" "$format" \
                "$seconds" "$peak_kb" "$pages" "$per" "$vs" "$status"
        done
    done
done
