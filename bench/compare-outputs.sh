#!/usr/bin/env bash
# Runs two builds of korvel-cli on the same songs and reports any difference: every dump
# stage byte for byte, every PNG page by its decoded pixels, the PDF by its pages, its
# embedded fonts, and its drawing streams and pixels (or, between Qt's PDF writer and the
# direct one, its pages as poppler draws them). Used to
# check that a speed change changed nothing a user sees.
#   bench/compare-outputs.sh OLD_CLI NEW_CLI [FILE.mid ...]  (default: shared and bundled songs)
set -u
old=$1 new=$2
shift 2
here=$(cd "$(dirname "$0")/.." && pwd)
files=("$@")
[ ${#files[@]} -eq 0 ] && files=("$here"/../shared/midi/*.mid "$here"/data/samples/*.mid)
stages="song loaded trackgrid info rounded grid lists changes analysis groups layout draw"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
pixels() { convert "$1" -depth 8 rgb:- | md5sum | cut -d' ' -f1; }
failed=0
for f in "${files[@]}"; do
    [ -f "$f" ] || continue
    name=$(basename "$f" .mid)
    for s in $stages; do
        "$old" dump "$f" --stage "$s" >"$work/a" 2>&1
        "$new" dump "$f" --stage "$s" >"$work/b" 2>&1
        cmp -s "$work/a" "$work/b" || { echo "DIFFERS: $name dump --stage $s"; failed=1; }
    done
    mkdir -p "$work/old" "$work/new"
    "$old" export "$f" --out "$work/old/p" --format png >/dev/null 2>&1
    "$new" export "$f" --out "$work/new/p" --format png >/dev/null 2>&1
    for a in "$work"/old/p*.png; do
        b="$work/new/$(basename "$a")"
        if [ ! -f "$b" ] || [ "$(pixels "$a")" != "$(pixels "$b")" ]; then
            echo "DIFFERS: $name page $(basename "$a")"
            failed=1
        fi
    done
    [ "$(ls "$work"/old | wc -l)" = "$(ls "$work"/new | wc -l)" ] ||
        { echo "DIFFERS: $name page count"; failed=1; }
    "$old" export "$f" --out "$work/old/p" --format pdf >/dev/null 2>&1
    "$new" export "$f" --out "$work/new/p" --format pdf >/dev/null 2>&1
    shape() { grep -ac -e '/Type /Page$' -e '/Type /Page ' -e '/FontFile2' "$1"; }
    [ "$(shape "$work/old/p.pdf")" = "$(shape "$work/new/p.pdf")" ] ||
        { echo "DIFFERS: $name pdf pages or fonts"; failed=1; }
    producer() { grep -ac '/Producer (Korvel)' "$1"; }
    if [ "$(producer "$work/old/p.pdf")" = "$(producer "$work/new/p.pdf")" ]; then
        # One writer: Qt's font subsets differ from run to run, so its PDFs are compared by
        # their drawing streams and as Ghostscript draws them.
        streams() { /usr/bin/python3 "$here/bench/pdf-streams.py" "$1"; }
        cmp -s <(streams "$work/old/p.pdf") <(streams "$work/new/p.pdf") ||
            { echo "DIFFERS: $name pdf streams"; failed=1; }
        if command -v gs >/dev/null; then
            drawn() { gs -q -dNOPAUSE -dBATCH -sDEVICE=png16m -r96 -sOutputFile=- "$1" | md5sum; }
            [ "$(drawn "$work/old/p.pdf")" = "$(drawn "$work/new/p.pdf")" ] ||
                { echo "DIFFERS: $name pdf as drawn"; failed=1; }
        fi
    else
        # Two writers (Qt's and the direct one): the pages as poppler draws them, where no
        # more than a few dozen pixels of a page may differ by over a third of the grey.
        pdftoppm -r 96 -gray -png "$work/old/p.pdf" "$work/old/r"
        pdftoppm -r 96 -gray -png "$work/new/p.pdf" "$work/new/r"
        /usr/bin/python3 "$here/bench/raster-diff.py" "$work/old" "$work/new" ||
            { echo "DIFFERS: $name pdf as drawn"; failed=1; }
    fi
    rm -rf "$work/old" "$work/new"
    echo "checked: $name"
done
exit $failed
